/*
 * Queues edit fields and lets the user edit them one after another. Adding a field draws it and
 * notes where its value lives; read() then takes the whole queue, copies each value's text into an
 * EditBuffer, feeds it keys and writes the text back when the field is left. Until commit() the
 * buffer leaves the value alone. Each edit keeps the text's length, so a field keeps its width on
 * the screen.
 */
#include "runtime/screen/get_read.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/lang/error.h"
#include "runtime/lang/expr.h"
#include "runtime/lang/memvars.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/screen.h"

namespace tobrix {

namespace {

bool scoreboard = true;
// Outlives a single READ, so insert mode switched on in one field still holds in the next field
// and the next READ.
bool insertMode = false;

constexpr int kScoreboardInsCol = 60;
constexpr int kScoreboardMessageCol = 65;

// The text a field shows for its value.
std::string fieldText(const Value& value) {
  switch (value.type()) {
    case ValueType::Character: return value.text();
    case ValueType::Date: return dtoc(value.julian());
    case ValueType::Logical: return value.flag() ? "T" : "F";
    case ValueType::Numeric:
      return formatNumber(value.number(), std::max(value.width(), 1), value.decimals());
    default: return displayText(value);
  }
}

// The picture functions after "@", up to the first blank ("@!S30").
std::string_view pictureFunctions(std::string_view picture) {
  if (!picture.starts_with('@')) return {};
  // The count is one less than the blank's position because the part starts after the "@": in
  // "@!S30 X" the blank is at 5, so the 4 characters "!S30" are taken.
  return picture.substr(1, picture.find(' ') == std::string_view::npos ? std::string_view::npos
                                                                       : picture.find(' ') - 1);
}

bool upperPicture(std::string_view picture) {
  return picture == "!" || pictureFunctions(picture).find('!') != std::string_view::npos ||
         (!picture.empty() && picture.find_first_not_of('!') == std::string_view::npos);
}

// "@S<n>": the field shows n columns and its text scrolls within them; 0
// when the whole text is shown.
int scrollWidth(std::string_view picture) {
  std::string_view functions = pictureFunctions(picture);
  std::size_t at = functions.find_first_of("Ss");
  if (at == std::string_view::npos) return 0;
  // For "@!S30" the digits give 3, then 30. The cap at 1000 keeps a long run of digits from
  // overflowing, and an S without digits leaves 0, the same as no S at all.
  int width = 0;
  for (char c : functions.substr(at + 1)) {
    if (c < '0' || c > '9') break;
    width = std::min(width * 10 + (c - '0'), 1000);
  }
  return width;
}

// What a field shows of its text: all of it, or `width` columns of it from
// `offset` on.
std::string visiblePart(const std::string& text, int width, int offset) {
  if (width <= 0) return text;
  std::string part = offset < static_cast<int>(text.size()) ? text.substr(offset, width) : "";
  part.resize(width, ' ');
  return part;
}

// One field being edited: its text, the cursor in it and what may be typed.
class EditBuffer {
 public:
  EditBuffer(const Value& value, bool upper) : type_(value.type()), upper_(upper) {
    text_ = fieldText(value);
    original_ = text_;
    pos_ = firstEditable();
  }

  int width() const { return static_cast<int>(text_.size()); }
  int pos() const { return pos_; }
  const std::string& text() const { return text_; }
  bool changed() const { return text_ != original_; }

  // Positions 2 and 5 of a date hold the slashes of mm/dd/yy; the cursor steps over them, so
  // typing does not replace them.
  bool editable(int i) const { return !(type_ == ValueType::Date && (i == 2 || i == 5)); }
  int firstEditable() const { return 0; }
  int lastEditable() const { return width() - 1; }

  void home() { pos_ = firstEditable(); }
  void end() {
    // For blank text the search result becomes -1, which gives position 0. "AB" in a field of 5
    // gives position 2, and a full field gives its last position.
    int last = static_cast<int>(text_.find_last_not_of(' '));
    pos_ = std::clamp(last + 1, 0, std::max(width() - 1, 0));
    while (pos_ > 0 && !editable(pos_)) --pos_;
  }
  void left() {
    int p = pos_ - 1;
    while (p >= 0 && !editable(p)) --p;
    if (p >= 0) pos_ = p;
  }
  void right() {
    int p = pos_ + 1;
    while (p < width() && !editable(p)) ++p;
    if (p < width()) pos_ = p;
  }
  // Puts the cursor back inside the field after it ran past the end.
  void settle() { pos_ = std::clamp(pos_, 0, std::max(width() - 1, 0)); }

  // Types one character; returns true when it went into the last position.
  bool type(unsigned char ch) {
    if (!accepts(ch)) return false;
    if (upper_ && ch >= 'a' && ch <= 'z') ch = static_cast<unsigned char>(ch - 'a' + 'A');
    // Inserting drops the last character, so the length stays the same. Other types overwrite even
    // in insert mode; shifting would move the slashes of a date.
    if (insertMode && type_ == ValueType::Character) {
      text_.insert(text_.begin() + pos_, static_cast<char>(ch));
      text_.pop_back();
    } else {
      text_[pos_] = static_cast<char>(ch);
    }
    bool wasLast = pos_ == lastEditable();
    if (wasLast) {
      // Leaves the cursor one past the end. read() then tries to leave the field and calls
      // settle() if that is refused, so the next key does not find the cursor there.
      pos_ = width();
    } else {
      right();
    }
    return wasLast;
  }

  void deleteHere() {
    if (pos_ >= width()) return;
    // A date is blanked in place, since closing the gap would move the slashes.
    if (type_ == ValueType::Date) {
      text_[pos_] = ' ';
    } else {
      text_.erase(text_.begin() + pos_);
      text_.push_back(' ');
    }
  }
  void backspace() {
    // left() stays put at the first position; without this test the key would then delete the
    // character under the cursor.
    int before = pos_;
    left();
    if (pos_ != before) deleteHere();
  }
  void deleteToEnd() {
    for (int i = pos_; i < width(); ++i) {
      if (editable(i)) text_[i] = ' ';
    }
  }

  // Writes the text back into the value; false when it is no valid value
  // (a date that does not exist).
  // A field whose text is what the value shows now keeps the value: a date
  // of this century shown as mm/dd/yy would otherwise come back as 19yy.
  // The comparison is with the value as it is now, not as it was when the
  // field was entered: a refused attempt has already written its text.
  bool commit(Value& target) const {
    if (text_ == fieldText(target)) return true;
    switch (type_) {
      case ValueType::Character: target = Value::character(text_); return true;
      case ValueType::Date: {
        // Only blanks and slashes mean an empty date, stored as 0. This is tested first because a
        // 0 from ctod() below counts as a refusal.
        if (text_.find_first_not_of(" /") == std::string::npos) {
          target = Value::date(0);
          return true;
        }
        std::int32_t julian = ctod(text_);
        if (julian == 0) return false;
        target = Value::date(julian);
        return true;
      }
      case ValueType::Logical: {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text_[0])));
        target = Value::logical(c == 'T' || c == 'Y');
        return true;
      }
      case ValueType::Numeric: {
        // strtod() reads only as far as the text makes a number: a blank field gives 0 and "12-3"
        // gives 12. The value keeps its width and decimals, so the field has the same room next
        // time.
        double number = std::strtod(text_.c_str(), nullptr);
        if (!std::isfinite(number)) return false;
        target = Value::numeric(number, target.width(), target.decimals());
        return true;
      }
      default: return true;
    }
  }

 private:
  bool accepts(unsigned char ch) const {
    switch (type_) {
      case ValueType::Date: return std::isdigit(ch) || ch == ' ';
      case ValueType::Numeric: return std::isdigit(ch) || ch == ' ' || ch == '.' || ch == '-';
      // strchr() also finds the closing zero byte, so a ch of 0 has to be ruled out separately.
      case ValueType::Logical: return std::strchr("TtFfYyNn", ch) != nullptr && ch != 0;
      default: return ch >= ' ';
    }
  }

  ValueType type_;
  bool upper_;
  std::string text_;
  std::string original_;
  int pos_ = 0;
};

void showInsertMode() {
  if (!scoreboard) return;
  screen().writeAt(0, kScoreboardInsCol, insertMode ? "Ins" : "   ");
}

bool editableType(const Value& value) {
  return value.isCharacter() || value.isDate() || value.isLogical() || value.isNumeric();
}

}  // namespace

void setScoreboard(bool on) { scoreboard = on; }

void displayField(double row, double col, const Value& value) {
  Screen& s = screen();
  s.writeAt(row, col, fieldText(value), s.colour(ColourRole::Unselected));
}

GetList& getList() {
  static GetList instance;
  return instance;
}

void GetList::addVariable(double row, double col, std::string_view name, std::string_view picture,
                          std::string_view valid, std::source_location where) {
  // Needed now to draw the field and to report an unknown name at once. read() looks the name up
  // again and does not rely on this pointer.
  Value* target = memvars().find(name);
  if (!target)
    throw RuntimeError(ErrorKind::UndefinedIdentifier, Memvars::normalize(name), 0, where);
  Field field{static_cast<int>(std::trunc(row)),
              static_cast<int>(std::trunc(col)),
              std::string(name),
              target,
              std::string(picture),
              std::string(valid),
              scrollWidth(picture)};
  draw(field, false);
  fields_.push_back(std::move(field));
}

void GetList::add(double row, double col, Value& target, std::string_view picture,
                  std::string_view valid) {
  Field field{static_cast<int>(std::trunc(row)),
              static_cast<int>(std::trunc(col)),
              {},
              &target,
              std::string(picture),
              std::string(valid),
              scrollWidth(picture)};
  draw(field, false);
  fields_.push_back(std::move(field));
}

void GetList::draw(const Field& field, bool active) const {
  Screen& s = screen();
  s.writeAt(field.row, field.col, visiblePart(fieldText(*field.target), field.scroll, 0),
            s.colour(active ? ColourRole::Enhanced : ColourRole::Unselected));
}

bool GetList::read(std::source_location where) {
  // Takes the queue over before anything is run: an exception leaves no old fields behind, and a
  // VALID expression finds the list empty.
  std::vector<Field> fields = std::move(fields_);
  fields_.clear();
  // Resolves all names before the first field is edited, so an undefined one stops the READ before
  // it has changed a value.
  for (Field& field : fields) {
    if (!field.name.empty()) {
      field.target = memvars().find(field.name);
      if (!field.target) {
        throw RuntimeError(ErrorKind::UndefinedIdentifier, Memvars::normalize(field.name), 0,
                           where);
      }
    }
  }
  Screen& s = screen();
  bool updated = false;
  std::size_t index = 0;
  while (index < fields.size()) {
    Field& field = fields[index];
    // A field without text has no position for the cursor, so it is passed over like a type that
    // cannot be edited.
    if (!editableType(*field.target) || fieldText(*field.target).empty()) {
      ++index;
      continue;
    }
    EditBuffer buffer(*field.target, upperPicture(field.picture));
    enum class Exit { Stay, Previous, Next, Last, Abandon } exit = Exit::Stay;
    if (insertMode) showInsertMode();
    bool messageShown = false;
    int offset = 0;  // first character shown of a scrolling field
    while (exit == Exit::Stay) {
      const int cursor = std::min(buffer.pos(), buffer.width() - 1);
      // Scrolls no further than needed to keep the cursor in view. With 10 columns and offset 0, a
      // cursor at 12 allows offsets 3 to 12, so 3 is taken and the cursor sits in the last column;
      // moving back to 5 leaves the offset at 3.
      if (field.scroll > 0) offset = std::clamp(offset, cursor - field.scroll + 1, cursor);
      s.writeAt(field.row, field.col, visiblePart(buffer.text(), field.scroll, offset),
                s.colour(ColourRole::Enhanced));
      s.setCursor(field.row, field.col + cursor - offset);
      int code = keyboard().waitKey();
      if (messageShown) {
        s.writeAt(0, kScoreboardMessageCol, std::string(12, ' '));
        messageShown = false;
      }
      switch (code) {
        case key::kEsc: exit = Exit::Abandon; break;
        case key::kEnter: exit = Exit::Next; break;
        case key::kUp: exit = Exit::Previous; break;
        case key::kDown: exit = Exit::Next; break;
        case key::kPgUp:
        case key::kPgDn:
        case key::kCtrlW: exit = Exit::Last; break;
        case key::kLeft: buffer.left(); break;
        case key::kRight: buffer.right(); break;
        case key::kHome: buffer.home(); break;
        case key::kEnd: buffer.end(); break;
        case key::kDel: buffer.deleteHere(); break;
        case key::kBackspace: buffer.backspace(); break;
        case key::kCtrlY: buffer.deleteToEnd(); break;
        case key::kIns:
          insertMode = !insertMode;
          showInsertMode();
          break;
        default:
          if (code >= ' ' && code < 256 && code != 127 &&
              buffer.type(static_cast<unsigned char>(code))) {
            exit = Exit::Next;
          }
      }
      // Stay goes round for the next key. Abandon ends the loop through its condition, so Esc
      // skips both the commit and the VALID test.
      if (exit == Exit::Stay || exit == Exit::Abandon) continue;

      // Leaving the field: the value must be good and the VALID clause hold.
      if (!buffer.commit(*field.target)) {
        if (scoreboard) {
          s.writeAt(0, kScoreboardMessageCol, "Invalid date");
          messageShown = true;
        }
        exit = Exit::Stay;
      } else if (!field.valid.empty() &&
                 !evaluateCondition(*compileExpression(field.valid, where), where)) {
        exit = Exit::Stay;
      }
      if (exit == Exit::Stay) {
        buffer.settle();
      } else if (buffer.changed()) {
        updated = true;
      }
    }
    // Drawn from the value, not the buffer, and from its first character, so a scrolled field
    // shows its start again.
    draw(field, false);
    if (exit == Exit::Abandon || exit == Exit::Last) break;
    if (exit == Exit::Previous) {
      if (index > 0) --index;
    } else {
      ++index;
    }
    // Enter, Down and a filled last position all arrive here as Next, so the last key tells them
    // apart: past the last field Down goes back, while the others end the READ.
    if (exit == Exit::Next && index == fields.size() && keyboard().lastKey() == key::kDown) {
      --index;  // Down from the last field stays in it
    }
  }
  return updated;
}

}  // namespace tobrix
