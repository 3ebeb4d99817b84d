// The records of a module file, read the way the host reads them after loading it: from the two
// exports to the gauge header, its name, the element tree with its failure lists, and the
// mouse list, which no record names and which the walker finds in gauge_install's code.
//
// Every address is followed only after checking that the record it names lies whole inside one
// section of the image; every list is followed only to the end of its section. What is not as
// the host needs it becomes a finding, and the walk goes on wherever it still can, so one bad
// word does not hide the rest.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "checks.h"
#include "element_kind_table.h"
#include "gauge_records.h"
#include "pe_image.h"

namespace zel::host {

// A routine that the records name: the host calls it.
struct RoutineRef {
  std::string name;  // "gauge_install", "value_callback of IconElement (child 1)"
  uint32_t address;
};

struct FailurePair {
  uint32_t failure, action;
};

struct WalkedElement {
  uint32_t address = 0;
  std::string record;  // "IconElement (child 2)": the kind's record name and the element's role
  stored::ElementHeader header{};
  const ElementKindRow* kind = nullptr;  // null for a kind the host does not know
  // The whole record of its kind, as read; empty where the kind is unknown or the record could not
  // be read. Its fields are the rows of kind->fields.
  std::vector<uint8_t> bytes;
  std::vector<FailurePair> failures;    // the pairs of header.failures, up to its end
  std::vector<WalkedElement> children;  // the child list of the background
  uint32_t picture_count = 0;           // pictures it owns: bitmap_id + kPictureStep * k for k below this

  // The field of the record that `is` that, where the record was read and has one.
  const FieldRow* field(FieldIs is) const { return kind && !bytes.empty() ? kind_field(*kind, is) : nullptr; }
};

struct MouseList {
  uint32_t address = 0;
  std::string found_in;                     // the routine whose code hands it to the host
  std::vector<stored::MouseRect> entries;  // up to its end-of-list entry, as far as readable
};

struct ModuleRecords {
  uint32_t import_table_address = 0;  // 0 where the export is missing
  uint32_t linkage_address = 0;
  std::optional<stored::ImportTable> import_table;
  std::optional<stored::Linkage> linkage;
  std::vector<uint32_t> gauges;  // Linkage's gauge list, up to its zero word
  uint32_t header_address = 0;
  std::optional<stored::GaugeHeader> header;
  std::optional<std::string> name;
  std::vector<WalkedElement> elements;  // the top element list; the background first
  std::optional<MouseList> mouse_list;
  std::vector<RoutineRef> routines;  // every routine address the records name, null ones left out
  // Every element of the tree was read: the top list and the child list have their ends, every
  // element lies in the image and is of a known kind. Only then does the walk say which
  // bitmaps no element owns.
  bool tree_whole = false;
};

// The name of an element kind's record ("IconElement"), or null for a kind the host does not know.
const char* element_kind_name(uint32_t kind);
const char* mouse_rect_kind_name(uint32_t kind);

// Walks the records, following gauge number `gauge` of Linkage's list (the first unless told).
ModuleRecords walk_records(const PeImage& pe, Findings& findings, size_t gauge = 0);
// The name of every gauge Linkage lists, in its order; empty where a name cannot be read.
std::vector<std::optional<std::string>> gauge_names(const PeImage& pe);

}  // namespace zel::host
