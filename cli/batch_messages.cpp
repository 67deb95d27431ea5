// The batch runner's pipe message format: frames, field encoding, and the
// chunk and outcome messages.
#include "cli/batch_messages.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace Dravin::Cli {

namespace {

// Loops because a pipe may take fewer bytes than asked when it is full; a write interrupted by a
// signal (EINTR) is retried, while any other error returns false with part of the data possibly
// already written.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Both a read error and a zero-byte read (the other end closed) return false, so a frame cut short
// by a peer that died reads as a failure rather than as a short body.
bool read_exactly(int fd, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// Low byte first whatever the host's byte order: 0x01020304 appends the bytes 04 03 02 01.
void put_u32(std::string& out, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFFu);
}

void put_text(std::string& out, const std::string& text) {
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  out += text;
}

// On a short buffer `pos` is not advanced, so every later read fails in the same way. Each byte
// goes through unsigned char so that bytes of 0x80 and above do not sign-extend into the higher
// bits.
std::uint32_t MessageReader::u32() {
  if (pos + 4 > data.size()) {
    bad = true;
    return 0;
  }
  std::uint32_t v = 0;
  for (int k = 0; k < 4; ++k)
    v |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[pos + k])) << (8 * k);
  pos += 4;
  return v;
}

std::string MessageReader::text() {
  // `bad` is tested before the length is used, so a failed length word never leads to a read of
  // the body. For example, 03 00 00 00 'a' 'b' 'c' gives "abc" and moves `pos` on by 7.
  const std::uint32_t n = u32();
  if (bad || pos + n > data.size()) {
    bad = true;
    return {};
  }
  std::string s = data.substr(pos, n);
  pos += n;
  return s;
}

std::string encode_chunk(const std::vector<int>& indices) {
  std::string body;
  put_u32(body, static_cast<std::uint32_t>(indices.size()));
  for (int index : indices) put_u32(body, static_cast<std::uint32_t>(index));
  return body;
}

bool decode_chunk(const std::string& body, std::vector<int>& indices) {
  MessageReader in{body};
  const std::uint32_t n = in.u32();
  indices.clear();
  // The loop stops at the first short word, so a count larger than the words present fails. On
  // failure `indices` may still hold the words read before it.
  for (std::uint32_t k = 0; k < n && !in.bad; ++k) indices.push_back(static_cast<int>(in.u32()));
  // The test `pos == size` rejects trailing bytes.
  return !in.bad && in.pos == body.size();
}

std::string encode_record_chunk(const std::vector<int>& indices,
                                const std::vector<InputRecord>& records) {
  std::string body;
  put_u32(body, static_cast<std::uint32_t>(indices.size()));
  for (int index : indices) {
    const InputRecord& r = records[static_cast<std::size_t>(index)];
    put_u32(body, static_cast<std::uint32_t>(index));
    put_u32(body, static_cast<std::uint32_t>(r.number));
    put_u32(body, r.kind == RecordKind::Molfile ? 1u : 0u);
    put_text(body, r.name);
    put_text(body, r.text);
    put_text(body, r.source);
  }
  return body;
}

bool decode_record_chunk(const std::string& body, std::vector<int>& indices,
                         std::vector<InputRecord>& records) {
  MessageReader in{body};
  const std::uint32_t n = in.u32();
  indices.clear();
  records.clear();
  // Fields are read in the order encode_record_chunk writes them: index, number, kind word, name,
  // text, source.
  for (std::uint32_t k = 0; k < n && !in.bad; ++k) {
    indices.push_back(static_cast<int>(in.u32()));
    InputRecord r;
    r.number = static_cast<int>(in.u32());
    const std::uint32_t kind = in.u32();
    // Only 0 (Smiles) and 1 (Molfile) are written, so any other kind word fails the decode at
    // once.
    if (kind > 1u) return false;
    r.kind = kind == 1u ? RecordKind::Molfile : RecordKind::Smiles;
    r.name = in.text();
    r.text = in.text();
    r.source = in.text();
    records.push_back(std::move(r));
  }
  return !in.bad && in.pos == body.size();
}

std::string encode_outcome(int index, const Outcome& o) {
  std::string body;
  put_u32(body, static_cast<std::uint32_t>(index));
  put_u32(body, o.ok ? 1u : 0u);
  put_text(body, o.error);
  put_text(body, o.payload);
  put_text(body, o.messages);
  return body;
}

bool decode_outcome(const std::string& body, int& index, Outcome& o) {
  MessageReader in{body};
  index = static_cast<int>(in.u32());
  // `ok` is true only for the word 1. Only a short body fails this decode.
  o.ok = in.u32() == 1u;
  o.error = in.text();
  o.payload = in.text();
  o.messages = in.text();
  return !in.bad;
}

bool write_frame(int fd, const std::string& body) {
  // Length and body are built into one string so that a single write_all sends both; reserve sizes
  // it once.
  std::string frame;
  frame.reserve(body.size() + 4);
  append_frame(frame, body);
  return write_frames(fd, frame);
}

void append_frame(std::string& out, const std::string& body) {
  put_u32(out, static_cast<std::uint32_t>(body.size()));
  out += body;
}

bool write_frames(int fd, const std::string& frames) {
  return write_all(fd, frames.data(), frames.size());
}

bool read_frame(int fd, std::string& body) {
  char head[4];
  if (!read_exactly(fd, head, 4)) return false;
  std::uint32_t n = 0;
  for (int k = 0; k < 4; ++k)
    n |= static_cast<std::uint32_t>(static_cast<unsigned char>(head[k])) << (8 * k);
  // The body is sized before the read. A zero length gives an empty body without any read call.
  body.assign(n, '\0');
  return n == 0 || read_exactly(fd, body.data(), n);
}

std::size_t complete_frame(const std::string& buffer, std::size_t pos, std::uint32_t* body_size) {
  // The check is ordered so that no unsigned subtraction can underflow: the 4-byte head must fit
  // after `pos` before the body length is compared. For example, a head of 5 with 3 body bytes
  // returns 0, and with all 5 bytes it returns 9 and sets `body_size` to 5. When the result is 0,
  // `body_size` is left untouched.
  if (buffer.size() < pos || buffer.size() - pos < 4) return 0;
  MessageReader head{buffer, pos};
  const std::uint32_t n = head.u32();
  if (buffer.size() - pos - 4 < n) return 0;
  *body_size = n;
  return 4 + static_cast<std::size_t>(n);
}

}  // namespace Dravin::Cli
