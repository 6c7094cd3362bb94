#pragma once
// The address space a thread's stack takes. Every thread reserves its whole
// stack when it starts, 8 MiB by default: the helpers of a pass and Qt's
// own threads take as much of an address-space limit as the data, a thread
// that Qt starts to draw at the edge of memory cannot start, and the stacks
// of ended threads stay mapped for reuse. The program's threads need little
// of it (loops over records and curves, no deep recursion).

#include <cstddef>

namespace rtl {

// What the program's threads take: every thread of the process started
// from now on without a size of its own.
inline constexpr std::size_t ProgramThreadStackSize = std::size_t(2) << 20;

// Sets the stack size of the threads started from now on that do not ask
// for one of their own; false when the system refuses it.
bool SetThreadStackSize(std::size_t bytes) noexcept;
// The stack size those threads get now.
std::size_t ThreadStackSize() noexcept;

}  // namespace rtl
