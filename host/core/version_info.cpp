/*
 * Decodes a version resource as a tree of nested blocks. read_block decodes one header and works
 * out where its value and children begin, for_children steps through the blocks inside a parent,
 * and read_version_info checks the root and then descends from StringFileInfo through its tables
 * to the strings. Offsets count from the start of the resource, and so does the 4-byte alignment.
 * A malformed block throws FormatError, which ends the whole read.
 */
#include "version_info.h"

#include "bytes.h"

namespace zel::host {
namespace {

constexpr uint32_t kFixedSignature = 0xFEEF04BD;

struct Block {
  uint64_t start, length, value_length, type, key_offset, value_offset, children_offset;
  std::u16string key;
};

uint64_t align4(uint64_t v) { return (v + 3) & ~3ull; }

// Reads the block header at `at`: length, value length, type, the UTF-16 key and the offsets
// of its value and children (4-byte aligned).
Block read_block(const Bytes& b, uint64_t at, uint64_t limit) {
  Block blk{};
  blk.start = at;
  blk.length = b.u16(at, "version block length");
  blk.value_length = b.u16(at + 2, "version block value length");
  blk.type = b.u16(at + 4, "version block type");
  // Six bytes are the three words just read. The minimum also keeps for_children moving, since a
  // block of length 0 would bring it back to the same offset forever.
  if (blk.length < 6 || at + blk.length > limit) throw FormatError("version block at " + hex(at) + " has a bad length");
  uint64_t p = at + 6;
  for (;; p += 2) {
    if (p + 2 > at + blk.length) throw FormatError("version block key at " + hex(at) + " is not terminated");
    const uint16_t c = b.u16(p, "version block key");
    if (!c) break;
    blk.key.push_back(static_cast<char16_t>(c));
  }
  blk.value_offset = align4(p + 2);
  // Type 1 marks text, whose value length counts UTF-16 units: 6 units take 12 bytes. Other values
  // give their length in bytes.
  const uint64_t value_bytes = blk.type == 1 ? blk.value_length * 2 : blk.value_length;
  blk.children_offset = align4(blk.value_offset + value_bytes);
  return blk;
}

std::string narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

std::u16string read_wstring(const Bytes& b, uint64_t at, uint64_t chars) {
  std::u16string s;
  for (uint64_t i = 0; i < chars; ++i) {
    const uint16_t c = b.u16(at + 2 * i, "version string");
    if (!c) break;
    s.push_back(static_cast<char16_t>(c));
  }
  return s;
}

template <class F>
void for_children(const Bytes& b, const Block& parent, F f) {
  const uint64_t end = parent.start + parent.length;
  // Fewer than 6 bytes left cannot hold a header, so they are passed over as padding.
  for (uint64_t at = parent.children_offset; at + 6 <= end;) {
    Block child = read_block(b, at, end);
    f(child);
    at = align4(at + child.length);
  }
}

}  // namespace

VersionInfo read_version_info(std::span<const uint8_t> data) {
  const Bytes b(data);
  const Block root = read_block(b, 0, data.size());
  if (root.key != u"VS_VERSION_INFO") throw FormatError("version resource does not start with VS_VERSION_INFO");
  if (root.value_length < 52) throw FormatError("version resource has no fixed file information");
  VersionInfo v;
  if (b.u32(root.value_offset, "fixed file information") != kFixedSignature)
    throw FormatError("fixed file information has a bad signature");
  v.file_version_ms = b.u32(root.value_offset + 8, "file version");
  v.file_version_ls = b.u32(root.value_offset + 12, "file version");
  v.product_version_ms = b.u32(root.value_offset + 16, "product version");
  v.product_version_ls = b.u32(root.value_offset + 20, "product version");
  for_children(b, root, [&](const Block& info) {
    if (info.key != u"StringFileInfo") return;
    for_children(b, info, [&](const Block& table) {
      for_children(b, table, [&](const Block& str) {
        // A key that occurs in several tables keeps the value read last.
        v.strings[narrow(str.key)] = narrow(read_wstring(b, str.value_offset, str.value_length));
      });
    });
  });
  return v;
}

}  // namespace zel::host
