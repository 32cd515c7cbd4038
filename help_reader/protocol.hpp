// What the help reader writes and the help viewer reads: a header line, then
// records of one kind byte and fields of a 32-bit little-endian length and
// that many bytes.
#pragma once

#include <cstdint>

namespace doravel::help_protocol {

inline constexpr char kHeader[] = "DORAVEL-HELP 1\n";
inline constexpr char kTopic = 'T';  // the default topic's path
inline constexpr char kFile = 'O';   // a file's path, then its data
inline constexpr char kError = 'E';  // why the help file could not be opened
inline constexpr char kEnd = 'Z';

// Far above any real help file: the reader writes no more than this.
inline constexpr std::uint64_t kMostBytes = 64ull << 20;
// A reading that hangs ends itself after this; a good one takes milliseconds.
inline constexpr unsigned kReaderSeconds = 2;
// The viewer waits twice as long, so that the reader's own end comes first.
inline constexpr int kViewerWaitMilliseconds = 2 * static_cast<int>(kReaderSeconds) * 1000;

}  // namespace doravel::help_protocol
