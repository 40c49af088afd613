#include "runtime/lang/value.h"

namespace tobrix {

Value Value::character(std::string text) {
  Value v;
  v.type_ = ValueType::Character;
  v.text_ = std::move(text);
  return v;
}

Value Value::numeric(double number, int width, int decimals) {
  Value v;
  v.type_ = ValueType::Numeric;
  v.number_ = number;
  v.width_ = width;
  v.decimals_ = decimals;
  return v;
}

Value Value::date(std::int32_t julian) {
  Value v;
  v.type_ = ValueType::Date;
  v.julian_ = julian;
  return v;
}

Value Value::logical(bool flag) {
  Value v;
  v.type_ = ValueType::Logical;
  v.flag_ = flag;
  return v;
}

Value Value::array(std::size_t size) {
  Value v;
  v.type_ = ValueType::Array;
  v.array_ = std::make_shared<Array>(size);
  return v;
}

char Value::typeLetter() const {
  switch (type_) {
    case ValueType::Character: return 'C';
    case ValueType::Numeric: return 'N';
    case ValueType::Date: return 'D';
    case ValueType::Logical: return 'L';
    case ValueType::Array: return 'A';
    case ValueType::Nil: break;
  }
  return 'U';
}

}  // namespace tobrix
