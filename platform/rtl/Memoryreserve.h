#pragma once
// Room kept for the window. At the edge of the address space the drawing
// library fails inside its own frames, where nothing can catch it, and the
// window dies on the box that would explain a failed command. So the
// program holds a reserve of address space from start-up: released the
// moment a memory failure is caught, before any line, box or repaint, so
// that those have room; taken again when the next command starts.
//
// The reserve is an anonymous mapping that is never touched: it counts
// against the address-space limit (and against the commit limit of strict
// overcommit) but uses no memory, and unmapping gives it back at once.
// When the address space has no room for it, but the heap does (what a
// failed command freed stays in the allocator's heaps, whose address space
// stays counted), it is a block of the heap instead, which its release
// frees for the box and the repaint to allocate from.
//
// While the reserve is out (released, not yet taken again) the window is
// at the edge: the event pump, the progress list's forced repaint and the
// command states' redraw do nothing. A process that never took the reserve
// (the tests of the layers below the window) is never at the edge.

#include <cstddef>

namespace rtl {

// What the program keeps. A hundred lines of the progress list, a repaint
// of the window maximised on a screen of 1920 x 1080 and an error box over
// it took 1.4 MiB of heap and address space (bench/Reservesize_bench.cpp
// --measure, X server, accessibility bus on); kept with room besides for
// the stack of a thread Qt may start to draw (2 MiB, Threadstacks.h), and
// some to spare. No more: after a failure the next command starts only once
// the reserve can be taken again.
inline constexpr std::size_t DefaultMemoryReserveSize = std::size_t(6) << 20;

// The size the next take maps (0: none is kept); the reserve held keeps
// its own.
void SetMemoryReserveSize(std::size_t bytes) noexcept;
std::size_t MemoryReserveSize() noexcept;

// Holds the reserve, mapping it when it is not held, or else taking it
// from the heap's free room. False when neither has room for it: memory is
// short, and the caller does not start what would need it. A success ends
// the edge.
bool TakeMemoryReserve() noexcept;
// Memory ran out: the reserve goes back to the system and the window is at
// the edge. Nothing when it is not held. Allocates nothing.
void ReleaseMemoryReserve() noexcept;
bool MemoryReserveHeld() noexcept;
// The reserve was released and not taken again: nothing may be drawn or
// pumped but the box that tells the failure.
bool AtMemoryEdge() noexcept;
// Whether the window may draw and run events now: it is not at the edge,
// and the address space has room besides the reserve for as much again,
// what drawing takes (the heap's free room does not serve the mappings
// drawing makes). Near the limit a pass fails inside the drawing library
// before any failure of its own could release the reserve. Costs a mapping
// and its release: for a repaint or a turn of events, not for every record.
bool RoomToDraw() noexcept;
// Whether the address space has room for a mapping of `bytes` now.
bool AddressSpaceHasRoom(std::size_t bytes) noexcept;
// Whether a new window (a dialog, a box) whose buffer takes `bytes` can be
// drawn: its first paint maps the buffer, or, refused that, takes it from
// the heap, and the drawing library fails inside its own frames, where
// nothing catches it, when neither can be had. The buffer and a mebibyte
// besides, in the address space or as one free block of the heap of the
// calling thread (always, in a process that keeps no reserve).
bool RoomForANewWindow(std::size_t bytes) noexcept;

// A smaller spare beside the reserve, for the one box shown where the
// reserve could not be taken back: the box that says a command cannot
// start, or asks what may go to make room for it. Nothing else has room
// then, and the drawing library fails inside its own frames without it.
// Released for that box only and taken back right after it (in the room
// the box freed) or when the next command starts; held apart from the
// reserve, its release puts nothing at the edge. Enough for a box with its
// buttons and the buffer the display draws it in, and some to spare.
inline constexpr std::size_t DefaultBoxSpareSize = std::size_t(2) << 20;
// The size the next take holds (0: none is kept).
void SetBoxSpareSize(std::size_t bytes) noexcept;
// Holds the spare, as the reserve is held; false without room for it.
bool TakeBoxSpare() noexcept;
void ReleaseBoxSpare() noexcept;
bool BoxSpareHeld() noexcept;

// How many heaps (arenas) the allocator keeps at most for the program's
// threads. Without a limit it gives the helpers of a pass heaps of their
// own, up to eight per processor, each reserving 64 MiB of address space
// that stays mapped when what it held is freed (trimming shrinks a heap's
// pages, not its reservation): after a failed pass the address space the
// pass freed is still counted against the limit, and the retry that needs
// less fails too. Two: the main heap and one that the helpers share.
inline constexpr int ProgramHeapArenas = 2;
// Limits the heaps the allocator may make from now on, unless the user set
// MALLOC_ARENA_MAX, which stands. Call first thing, before threads start.
void LimitHeapArenas(int arenas) noexcept;

// Hands the memory freed so far back to the system (what the allocator
// keeps for later use), so that what comes next finds the room that the
// failed work held. Called after the failed work is freed, before telling.
void GiveBackFreedMemory() noexcept;

}  // namespace rtl
