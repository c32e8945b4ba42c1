// Every record's field table as data: what the contract the build writes for the front end
// (src/app/contract) says about each record. Per record its name and, in table order (the array
// form's element order and the written key order), each field's key and alias, whether a read
// requires it, whether it is written, and the value a read gives it when its key is absent.
//
// Built from the field tables themselves (fields.h), so it cannot drift from the readers and
// writers. Pure; any thread; cannot fail.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/value.h"

namespace mirvane::records {

struct FieldDescription {
  std::string key;
  std::string alias;  // empty: none
  bool required = false;
  bool written = true;
  // As the record's writer writes it; none for a required field, whose absence fails the read.
  std::optional<json::Value> when_absent;
};

struct RecordDescription {
  std::string name;  // "AppConfig", as the readers' error texts name it
  std::vector<FieldDescription> fields;
};

// The settings document first, then the records it holds, then the rest.
std::vector<RecordDescription> record_descriptions();

}  // namespace mirvane::records
