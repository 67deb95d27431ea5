// The batch runner's pipe messages: each frame is a 4-byte little-endian body
// length and the body; a body is a sequence of fields, numbers as 4-byte
// little-endian words and texts as a word count of bytes and the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/batch.h"

namespace Dravin::Cli {

/// Appends v as a 4-byte little-endian word.
void put_u32(std::string& out, std::uint32_t v);
/// Appends the length of `text` as a word, then the text.
void put_text(std::string& out, const std::string& text);

/// Reads fields back from `data` from `pos` on; a field running past the end
/// sets `bad` and reads as 0 or empty.
struct MessageReader {
  const std::string& data;
  std::size_t pos = 0;
  bool bad = false;

  /// The next 4-byte word.
  std::uint32_t u32();
  /// The next length-prefixed text.
  std::string text();
};

/// Body of a chunk message: the input positions of the records to convert,
/// in order. Workers are forked after the records are read, so an index names
/// a record the worker already holds and no record text crosses the pipe.
std::string encode_chunk(const std::vector<int>& indices);
/// Reads a chunk body into `indices`; false when it is short or has bytes
/// left over.
bool decode_chunk(const std::string& body, std::vector<int>& indices);

/// Body of a chunk message that carries the records themselves (input
/// position, number, kind, name, text and source of each), for workers that
/// outlive one run and so hold none of its records.
std::string encode_record_chunk(const std::vector<int>& indices,
                                const std::vector<InputRecord>& records);
/// Reads a record chunk body into `indices` and `records` (side by side);
/// false when it is short, names an unknown kind or has bytes left over.
bool decode_record_chunk(const std::string& body, std::vector<int>& indices,
                         std::vector<InputRecord>& records);

/// Body of an outcome message: the record's input position, then its outcome.
std::string encode_outcome(int index, const Outcome& o);
/// Reads an outcome body; false when it is short.
bool decode_outcome(const std::string& body, int& index, Outcome& o);

/// Writes one frame (length, body) to `fd`, retrying interrupted and partial
/// writes; false when the write fails.
bool write_frame(int fd, const std::string& body);
/// Appends one frame (length, body) to `out`, for frames sent together.
void append_frame(std::string& out, const std::string& body);
/// Writes `frames` (whole frames from append_frame) to `fd` as write_frame
/// does; false when the write fails.
bool write_frames(int fd, const std::string& frames);
/// Blocking read of one frame's body from `fd`; false at the end of input or
/// on a read error.
bool read_frame(int fd, std::string& body);

/// Bytes of the first complete frame at `pos` of `buffer` (length word
/// included), 0 when the buffer does not yet hold all of it. `body_size`
/// receives the body length of a complete frame.
std::size_t complete_frame(const std::string& buffer, std::size_t pos, std::uint32_t* body_size);

}  // namespace Dravin::Cli
