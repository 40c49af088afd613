#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "runtime/lang/value.h"

namespace tobrix {

// A function that expressions can call by name. It gets the evaluated
// arguments and raises RuntimeError for arguments it cannot use.
using NativeFunction = std::function<Value(std::span<const Value> args)>;

// Whether expression text read from a file (an index key) may call a
// function. A pure one reads nothing but its arguments and the current
// record, and changes nothing: no files, folders, screen, keyboard, clock
// or variables. Everything is impure unless registered otherwise.
enum class Purity { Impure, Pure };

// Makes `name` callable from expressions (replacing a function of the same
// name). The layers above add theirs: RECNO, EOF and FOUND from the tables,
// ROW and INKEY from the screen, CURDIR from the DOS functions.
void registerFunction(std::string name, NativeFunction function, Purity purity = Purity::Impure);

// The function a call names: an exact name, or any prefix of four letters
// or more of one ("uppe" is UPPER). Case-blind. Null when there is none.
// `fullName`, when given, receives the registered name.
const NativeFunction* findFunction(std::string_view name, std::string* fullName = nullptr);
// The same function, but only when it is pure; null otherwise.
const NativeFunction* findPureFunction(std::string_view name);

// Changes whenever a function is registered.
unsigned functionGeneration();

// Helpers for functions, here and in other layers: each raises
// "type mismatch NAME" unless argument `index` exists with the type asked.
const std::string& textArg(std::span<const Value> args, std::size_t index, const char* name);
double numberArg(std::span<const Value> args, std::size_t index, const char* name);
std::int32_t dateArg(std::span<const Value> args, std::size_t index, const char* name);
// True when argument `index` was left out (or passed as NIL).
bool missingArg(std::span<const Value> args, std::size_t index);

}  // namespace tobrix
