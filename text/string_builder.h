// cStringBuilder: collects a text piece by piece with room to spare behind it.
// Kept here as the library's tested builder for growing UTF-16 texts; no
// program uses it today (the JSON reader collects its strings in a working
// list of its own).
#ifndef OHMLET_TEXT_STRING_BUILDER_H_
#define OHMLET_TEXT_STRING_BUILDER_H_

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace ohmlet::text {

// A growable text of 16-bit characters. All counts and positions at the
// interface are in characters; inside, the builder keeps byte counts (two bytes
// to a character) in signed 32-bit integers, so neither the text nor its room
// can pass 1,073,741,823 characters.
//
// The room (Capacity) grows by whole chunks: when a text no longer fits, the
// smallest number of chunks that makes it fit is added. A new builder has no
// room and a chunk of 8192 characters. Capacity is a figure of account: the
// memory behind it is allocated as the text needs it and grows geometrically,
// so a short text costs a short allocation and n one-character appends cost
// O(n) in total. Room behind the text is never part of any result. After
// every member, 0 <= Length <= Capacity.
//
// Positions: Insert and Remove count the characters in front of the point
// where they work, from 0; Find returns a 1-based position, 0 for none.
//
// Errors are thrown as ohmlet::text::Error: 9 (subscript out of range) for a
// position or count outside the text, 6 (overflow) for a byte count that would
// leave the signed 32-bit range, 5 (invalid procedure call or argument) for a
// chunk size below one character. A member that throws changes nothing.
class cStringBuilder {
 public:
  cStringBuilder() = default;
  cStringBuilder(const cStringBuilder& other);
  cStringBuilder& operator=(const cStringBuilder& other);
  cStringBuilder(cStringBuilder&& other) noexcept;
  cStringBuilder& operator=(cStringBuilder&& other) noexcept;
  ~cStringBuilder() = default;

  // The number of characters in the text.
  std::int32_t Length() const { return used_bytes_ / 2; }

  // The room in characters: 0 in a new builder, otherwise the sum of the
  // chunks that growth has added (less what HeapMinimize gave back).
  std::int32_t Capacity() const { return CapacityBytes() / 2; }

  // The number of characters that one growth step adds; 8192 in a new builder.
  std::int32_t ChunkSize() const { return chunk_bytes_ / 2; }

  // Sets the chunk size for later growth and HeapMinimize; the text and its
  // room stay as they are.
  // Throws 5 when `chunk_size` is below 1, 6 when it is 1,073,741,824 or more.
  void ChunkSize(std::int32_t chunk_size);

  // A copy of the text; the empty text when Length is 0.
  std::u16string toString() const;

  // The text itself, without a copy: valid until the next call of a member
  // that changes the builder (or its end), and then no longer.
  std::u16string_view View() const { return {buffer_.get(), static_cast<std::size_t>(Length())}; }

  // Makes `text` the builder's text. The room grows to fit it and never
  // shrinks, except that an empty `text` does what Clear does.
  // Throws 6 when the room would pass the limit.
  void TheString(std::u16string_view text);

  // Empties the text and gives up all room; the chunk size stays.
  void Clear();

  // Append(piece), then Append of CR LF.
  // Throws 6 when the text or its room would pass the limit; then nothing is
  // appended.
  void AppendNL(std::u16string_view piece);

  // Adds `piece` at the end of the text. An empty piece changes nothing, not
  // even the room of a new builder.
  // Throws 6 when the text or its room would pass the limit.
  void Append(std::u16string_view piece) {
    const std::int32_t used = used_bytes_;
    if (piece.size() * 2 <= static_cast<std::size_t>(inline_room_bytes_ - used)) {
      // The common case: the piece fits where the text already has memory.
      // The chunks this would add to Capacity are counted when it is asked
      // for (CapacityBytes).
      std::char_traits<char16_t>::copy(CharAt(used), piece.data(), piece.size());
      used_bytes_ = used + static_cast<std::int32_t>(piece.size() * 2);
      return;
    }
    AppendGrowing(piece);
  }

  // The same as Append, on a copy of `piece`.
  void AppendByVal(std::u16string piece);

  // Puts `piece` behind the first `index` characters: 0 is the start of the text,
  // Length its end.
  // Throws 9 when index is negative or greater than Length, 6 when index in
  // bytes leaves the signed 32-bit range or the text or its room would pass
  // the limit.
  void Insert(std::int32_t index, std::u16string_view piece);

  // The same as Insert, on a copy of `piece`.
  void InsertByVal(std::int32_t index, std::u16string piece);

  // Takes out the `count` characters behind the first `index` characters. The
  // room stays as it is.
  // Throws 9 when index or count is negative or index + count is greater than
  // Length, 6 when index or index + count in bytes leaves the signed 32-bit
  // range.
  void Remove(std::int32_t index, std::int32_t count);

  // The 1-based position of the first occurrence of `to_find` that begins at
  // `start` or later and lies wholly within the text, or 0 when there is
  // none. A `start` below 1 searches from the first character. compare 0
  // compares characters exactly; any other value ignores letter case, one
  // character against one (ASCII, Latin-1, Latin Extended-A, Greek and
  // Cyrillic letters). An empty `to_find` is found at `start` when that lies
  // within the text. Works on a copy of `to_find`.
  std::int32_t Find(std::u16string to_find, std::int32_t start = 1, std::int32_t compare = 1) const;

  // Gives back room beyond one chunk: when the room behind the text is more
  // than one chunk, whole chunks come off the Capacity until it is at most one
  // chunk (and still more than none). Also releases memory held beyond the
  // Capacity.
  void HeapMinimize();

 private:
  // The capacity the growth rule gives the text as it stands. Appends on the
  // inline path leave capacity_bytes_ behind; since appends only lengthen the
  // text and the rule adds the fewest chunks that fit, the chunks that those
  // appends would have added one by one are the fewest that fit the end
  // result, counted here.
  std::int32_t CapacityBytes() const {
    if (used_bytes_ <= capacity_bytes_) return capacity_bytes_;
    const std::int64_t behind = used_bytes_ - capacity_bytes_;
    const std::int64_t chunks = (behind + chunk_bytes_ - 1) / chunk_bytes_;
    return static_cast<std::int32_t>(capacity_bytes_ + chunks * chunk_bytes_);
  }

  // Brings capacity_bytes_ up to CapacityBytes(), before a member that
  // shortens the text or changes the chunk size.
  void SettleCapacity() { capacity_bytes_ = CapacityBytes(); }

  // Sets inline_room_bytes_ for the memory, capacity and chunk size as they
  // now are.
  void SetInlineRoom();

  // Grows the room for Append of a piece that does not fit the memory held.
  void AppendGrowing(std::u16string_view piece);

  // Makes Capacity and memory hold need_bytes; keeps the text when
  // keep_text is true. Checks everything before it changes anything.
  void Reserve(std::int64_t need_bytes, bool keep_text);

  // The buffer's character at a byte offset.
  char16_t* CharAt(std::int32_t offset_bytes) const {
    return buffer_.get() + static_cast<std::uint32_t>(offset_bytes) / 2;
  }

  // The memory comes from malloc so that growth can be a realloc, which for a
  // long text moves pages rather than copying and touching them anew.
  struct FreeMemory {
    void operator()(char16_t* memory) const noexcept { std::free(memory); }
  };

  // The memory: memory_bytes_ / 2 characters, of which the first Length hold
  // the text. Nothing behind the text is ever read.
  std::unique_ptr<char16_t[], FreeMemory> buffer_;
  std::int32_t chunk_bytes_ = 16384;
  std::int32_t used_bytes_ = 0;
  // The capacity as of the last member other than an inline Append.
  std::int32_t capacity_bytes_ = 0;
  std::int32_t memory_bytes_ = 0;
  // How far the inline Append may fill: the memory held, but never past the
  // largest capacity the growth rule can reach with this chunk size, so that
  // CapacityBytes() always fits a signed 32-bit count.
  std::int32_t inline_room_bytes_ = 0;
};

}  // namespace ohmlet::text

#endif  // OHMLET_TEXT_STRING_BUILDER_H_
