#pragma once

// The one table of bound methods: each name maps to a function that takes
// the JSON array of positional arguments and returns the JSON result. The
// window's bridge and the test driver both call through it.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "base/error.hpp"

namespace quillmere {

// What crosses the bridge, as the table's signatures and the records' field
// lists give it. Types are "text", "flag", "count", "none" (no value), a
// record's name, or a type and "[]" for a list of it; a field that the page
// may leave out has "?" after its type.
struct BridgeShape {
  struct Method {
    std::string name;
    std::vector<std::string> args;
    std::string result;
  };
  struct Field {
    std::string key;
    std::string type;
  };
  std::vector<Method> methods;  // in the table's order
  std::map<std::string, std::vector<Field>> records;  // fields in the order written
};

class BoundMethods {
 public:
  explicit BoundMethods(App& app) : app_(app) {}

  // Every method name, in the table's order.
  static std::vector<std::string> Names();

  // Every method's argument and result types and the records they name.
  static BridgeShape Shape();

  // True for a method that changes nothing, neither in the store nor in a
  // file: a quit need not wait for it.
  static bool IsRead(std::string_view method);

  // Calls method with argsJson (a JSON array). Returns the result as JSON
  // text (the empty text for a method without result), or the method's
  // error. A call
  // with an unknown name, a wrong number of arguments or an argument of the
  // wrong JSON type is refused before anything is done. Arguments made with
  // json::PaddedText are read without a copy.
  Result<std::string> Invoke(std::string_view method, std::string argsJson) const;

 private:
  App& app_;
};

}  // namespace quillmere
