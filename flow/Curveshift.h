#pragma once
// Moving a curve by a fractional number of channels, in place.

// Moves the n values of `values` by `shift` channels (positive: toward higher
// indices). The whole part moves the values and zero-fills the vacated end;
// the fractional part interpolates linearly between neighbours and zeroes the
// first shifted-in channel. A shift of n channels or more in either direction
// leaves only zeros; a shift that is not a number leaves the curve unchanged.
void ShiftCurve(double* values, double shift, int n);
