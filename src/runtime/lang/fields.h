#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "runtime/lang/text_search.h"
#include "runtime/lang/value.h"

namespace tobrix {

// A field of an open table as an expression sees it: which work area, which
// field, and its declared shape.
struct FieldRef {
  int area = 0;      // work area number
  int index = -1;    // field number in the table, from 0
  char type = 'C';   // C N D L M
  int width = 0;     // field width in the record
  int decimals = 0;  // numeric decimals
};

// How expressions reach table fields without knowing about tables. The table
// layer installs the one resolver; the expression compiler binds each field
// name once and re-binds only when `generation()` has changed.
class FieldResolver {
 public:
  virtual ~FieldResolver() = default;

  // Finds a field by name in the work area `alias` names, or in the current
  // area when `alias` is empty. Returns false when there is no such field.
  virtual bool findField(std::string_view alias, std::string_view name, FieldRef& out) = 0;

  // Changes whenever a table opens or closes or another area is selected, so
  // that bindings made before may be stale.
  virtual std::uint64_t generation() const = 0;

  // The current record's value of the field (memo: its whole text).
  virtual Value fieldValue(const FieldRef& field) = 0;

  // Character and memo fields: appends the current record's raw text to
  // `out`. The hot path of filters; allocates nothing once `out` has room.
  virtual void appendFieldText(const FieldRef& field, std::string& out) = 0;

  // appendFieldText for each of `fields` in turn, in one call: the free-text
  // filter joins twelve fields of every record.
  virtual void appendFieldsText(std::span<const FieldRef> fields, std::string& out) {
    for (const FieldRef& field : fields) appendFieldText(field, out);
  }

  // Whether `search` finds its needle in the current record's text of
  // `fields` (as appendFieldsText joins it), when that was worked out
  // already, ahead of a pass; nothing when the caller is to work it out.
  virtual std::optional<bool> searchedAhead(std::span<const FieldRef> fields,
                                            const UpperCasedSearch& search) {
    (void)fields;
    (void)search;
    return std::nullopt;
  }
};

void setFieldResolver(FieldResolver* resolver);
FieldResolver* fieldResolver();  // null when no table layer is present

}  // namespace tobrix
