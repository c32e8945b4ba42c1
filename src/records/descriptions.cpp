/*
 * Turns the compile-time field tables into plain data. For a field that is not required, the
 * default is applied to a blank record, written by the field's own codec and parsed back, so `yes`
 * becomes JSON true.
 */
#include "records/descriptions.h"

#include <type_traits>

#include "json/parse.h"
#include "records/fields.h"

namespace mirvane::records {
namespace {

template <class R>
RecordDescription describe() {
  RecordDescription out{std::string(codec::Record<R>::name), {}};
  codec::for_each_field<R>([&](const auto& f) {
    using T = typename std::remove_cvref_t<decltype(f)>::Type;
    FieldDescription d{std::string(f.key), std::string(f.alias), f.required, f.written, {}};
    if (!f.required) {
      R absent{};
      codec::set_default(f, absent);
      std::string text;
      json::Writer w(text, json::Layout::compact);
      codec::Codec<T>::write(w, absent.*f.member);
      d.when_absent = json::parse(text).value();
    }
    out.fields.push_back(std::move(d));
  });
  return out;
}

}  // namespace

std::vector<RecordDescription> record_descriptions() {
  // The null pointer only carries the tuple's type, from which R... is deduced; braces keep the
  // results in tuple order.
  return []<class... R>(std::tuple<R...>*) {
    return std::vector<RecordDescription>{describe<R>()...};
  }(static_cast<codec::DescribedRecords*>(nullptr));
}

}  // namespace mirvane::records
