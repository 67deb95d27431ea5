// The batch runner's pipe messages, encoded, framed and read back within one
// process (no worker is forked).
#include "cli/batch_messages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using namespace Dravin::Cli;

TEST(BatchMessages, ChunksRoundTrip) {
  const std::vector<std::vector<int>> cases = {{}, {0}, {3, 1, 4, 1, 5}, {0x7fffffff}};
  for (const auto& indices : cases) {
    SCOPED_TRACE(::testing::PrintToString(indices));
    // The vector starts non-empty, so the round trip also shows that decode_chunk replaces its
    // contents rather than appending to them; the cases run from empty to the largest int.
    std::vector<int> back{99};
    ASSERT_TRUE(decode_chunk(encode_chunk(indices), back));
    EXPECT_EQ(back, indices);
  }
}

TEST(BatchMessages, OutcomesRoundTripWithEmbeddedZerosAndNewlines) {
  Outcome o;
  o.ok = true;
  o.error = "";
  // The explicit length of 15 keeps the embedded zero byte, which the const char* constructor
  // would stop at.
  o.payload = std::string("line 1\nline\0 2\n", 15);
  o.messages = "WARNING x(): y\n";
  int index = -1;
  Outcome back;
  ASSERT_TRUE(decode_outcome(encode_outcome(17, o), index, back));
  EXPECT_EQ(index, 17);
  EXPECT_TRUE(back.ok);
  EXPECT_EQ(back.error, o.error);
  EXPECT_EQ(back.payload, o.payload);
  EXPECT_EQ(back.messages, o.messages);
}

TEST(BatchMessages, RecordChunksCarryEveryFieldAndRefuseDamage) {
  std::vector<InputRecord> records(3);
  records[0] = {7, RecordKind::Smiles, "ethanol", "CCO", "in.smi:7"};
  // Length 10 keeps the zero byte and the "$$$$" line inside the record text.
  records[1] = {8, RecordKind::Molfile, "", std::string("x\n\0y\n$$$$\n", 10), "in.sdf:12"};
  records[2] = {9, RecordKind::Smiles, "big", std::string(200000, 'C'), "in.smi:9"};
  // Records are chosen out of sequence, so the decoded indices and records must follow `order`,
  // not their positions in `records`.
  const std::vector<int> order = {2, 0, 1};
  const std::string body = encode_record_chunk(order, records);
  std::vector<int> indices;
  std::vector<InputRecord> back;
  ASSERT_TRUE(decode_record_chunk(body, indices, back));
  EXPECT_EQ(indices, order);
  ASSERT_EQ(back.size(), 3u);
  for (std::size_t k = 0; k < order.size(); ++k) {
    SCOPED_TRACE(k);
    const InputRecord& want = records[static_cast<std::size_t>(order[k])];
    EXPECT_EQ(back[k].number, want.number);
    EXPECT_EQ(back[k].kind, want.kind);
    EXPECT_EQ(back[k].name, want.name);
    EXPECT_EQ(back[k].text, want.text);
    EXPECT_EQ(back[k].source, want.source);
  }
  // A two-record chunk keeps the prefix loop short; every proper prefix, including the empty
  // string, must be refused.
  const std::string small = encode_record_chunk({0, 1}, records);
  for (std::size_t cut = 0; cut < small.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(decode_record_chunk(small.substr(0, cut), indices, back));
  }
  // One trailing byte beyond a complete body is refused as well.
  EXPECT_FALSE(decode_record_chunk(small + "x", indices, back));
  // The kind word of the first record (after count, index and number).
  std::string bad_kind = small;
  // The count, index and number are each a four-byte word, so the kind word starts at offset 4 + 4
  // + 4 = 12; a kind value of 2 must be refused.
  bad_kind[12] = 2;
  EXPECT_FALSE(decode_record_chunk(bad_kind, indices, back));
}

TEST(BatchMessages, ShortOrOverlongBodiesAreRefused) {
  const std::string chunk = encode_chunk({1, 2, 3});
  std::vector<int> indices;
  for (std::size_t cut = 0; cut < chunk.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(decode_chunk(chunk.substr(0, cut), indices));
  }
  // As with record chunks, a single extra byte after a complete body is refused.
  EXPECT_FALSE(decode_chunk(chunk + "x", indices));

  Outcome o;
  o.error = "failed";
  const std::string outcome = encode_outcome(2, o);
  int index = 0;
  Outcome back;
  for (std::size_t cut = 0; cut < outcome.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(decode_outcome(outcome.substr(0, cut), index, back));
  }
}

TEST(BatchMessages, FieldsAreLittleEndianWords) {
  std::string out;
  put_u32(out, 0x01020304u);
  put_text(out, "ab");
  // 0x01020304 is written low byte first as 04 03 02 01, then "ab" as its length word 2 and its
  // two bytes: 4 + 4 + 2 = 10, with the length given so the zero bytes stay.
  EXPECT_EQ(out, std::string("\x04\x03\x02\x01\x02\x00\x00\x00"
                             "ab",
                             10));
  MessageReader in{out};
  EXPECT_EQ(in.u32(), 0x01020304u);
  EXPECT_EQ(in.text(), "ab");
  EXPECT_FALSE(in.bad);
  // Reading past the end yields 0 and sets `bad`.
  EXPECT_EQ(in.u32(), 0u);
  EXPECT_TRUE(in.bad);
}

TEST(BatchMessages, FramesCrossAPipeAndAreFoundCompleteInABuffer) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The empty body checks a frame made of a zero length word alone.
  const std::vector<std::string> bodies = {encode_chunk({5, 6}), "", encode_outcome(1, Outcome{})};
  for (const std::string& body : bodies) ASSERT_TRUE(write_frame(fds[1], body));
  ::close(fds[1]);
  std::string all;
  for (const std::string& body : bodies) {
    std::string read;
    ASSERT_TRUE(read_frame(fds[0], read));
    EXPECT_EQ(read, body);
    // `all` is rebuilt with the same framing (a length word, then the body) for complete_frame to
    // walk below.
    put_u32(all, static_cast<std::uint32_t>(body.size()));
    all += body;
  }
  std::string none;
  // With the write end closed and every frame consumed, read_frame returns false.
  EXPECT_FALSE(read_frame(fds[0], none));  // end of input
  ::close(fds[0]);

  // complete_frame walks the concatenated frames and refuses a partial one.
  std::size_t pos = 0;
  for (const std::string& body : bodies) {
    std::uint32_t size = 0;
    // complete_frame returns the whole frame length, four header bytes plus the body, and stores
    // the body size; it returns 0 when the frame is incomplete.
    const std::size_t frame = complete_frame(all, pos, &size);
    ASSERT_EQ(frame, 4 + body.size());
    EXPECT_EQ(size, body.size());
    pos += frame;
  }
  std::uint32_t size = 0;
  EXPECT_EQ(complete_frame(all, pos, &size), 0u);
  // Six bytes hold the length word but only two bytes of the first body.
  EXPECT_EQ(complete_frame(all.substr(0, 6), 0, &size), 0u);  // body cut short
  // Three bytes are not even a whole length word.
  EXPECT_EQ(complete_frame(all.substr(0, 3), 0, &size), 0u);  // length cut short
}

}  // namespace
