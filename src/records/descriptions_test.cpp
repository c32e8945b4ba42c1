// The description of each record says what its reader and writer do: the value of a field whose
// key is absent is the one a read gives (not the struct's member initialiser), an alias is read
// as its key, and a field that is not written is left out of the written form.
#include "records/descriptions.h"

#include <gtest/gtest.h>

#include <string>

#include "records/fields.h"
#include "records/test_support.h"

namespace mirvane::records {
namespace {

using testing::parsed;

template <class R>
void expect_described_as_read_and_written(const RecordDescription& d) {
  SCOPED_TRACE(d.name);
  EXPECT_EQ(d.name, codec::Record<R>::name);
  ASSERT_EQ(d.fields.size(), codec::field_count<R>());
  // A document of the required keys alone, each with the value a default record writes.
  const json::Value whole = parsed(codec::write(R{}, json::Layout::compact));
  json::Value required = json::Value::object();
  for (const auto& f : d.fields) {
    if (f.required) required.set(f.key, *whole.find(f.key));
  }
  auto read = codec::from_value<R>(required);
  ASSERT_TRUE(read) << read.error();
  const json::Value written = parsed(codec::write(*read, json::Layout::compact));

  std::size_t written_count = 0;
  for (const auto& f : d.fields) {
    const json::Value* out = written.find(f.key);
    if (!f.written) {
      EXPECT_EQ(out, nullptr) << f.key;
      EXPECT_TRUE(f.when_absent) << f.key << ": a read-only field is never required";
      continue;
    }
    ++written_count;
    ASSERT_NE(out, nullptr) << f.key;
    EXPECT_EQ(f.required, !f.when_absent.has_value()) << f.key;
    if (f.when_absent) {
      EXPECT_EQ(*out, *f.when_absent) << f.key;
    }
    if (!f.alias.empty()) {
      // Key and alias name one field: a document with both holds it twice.
      json::Value both = required;
      both.set(f.key, *out);
      both.set(f.alias, *out);
      auto twice = codec::from_value<R>(both);
      ASSERT_FALSE(twice) << f.alias;
      EXPECT_EQ(twice.error(), codec::duplicate_field(f.key)) << f.alias;
    }
  }
  EXPECT_EQ(written.as_object().size(), written_count);
}

TEST(RecordDescriptions, SayWhatTheReadersAndWritersDo) {
  const auto described = record_descriptions();
  ASSERT_EQ(described.size(), std::tuple_size_v<codec::DescribedRecords>);
  [&]<class... R>(std::tuple<R...>*) {
    std::size_t i = 0;
    (expect_described_as_read_and_written<R>(described[i++]), ...);
  }(static_cast<codec::DescribedRecords*>(nullptr));
}

}  // namespace
}  // namespace mirvane::records
