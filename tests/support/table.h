#pragma once

// The one way the tables of named rows are named: a row's own `label` (or `name`) member is the
// test's name (RowName, for INSTANTIATE_TEST_SUITE_P) and what GoogleTest prints for the row
// when it fails (DUSKPINE_ROW_PRINTS_ITS_NAME, beside the row's type), instead of its bytes.

#include <ostream>
#include <string>

namespace duskpine::testing {

// A row's `label`, or its `name` when it has no label (a row may have both: then `name` is data).
template <typename Row> auto row_label(const Row& row, int) -> decltype(std::string(row.label)) {
    return std::string(row.label);
}
template <typename Row> auto row_label(const Row& row, long) -> decltype(std::string(row.name)) {
    return std::string(row.name);
}

// The name generator of a parameterised test.
struct RowName {
    template <typename Info> std::string operator()(const Info& info) const {
        return row_label(info.param, 0);
    }
};

} // namespace duskpine::testing

// GoogleTest finds a row's PrintTo beside its type.
#define DUSKPINE_ROW_PRINTS_ITS_NAME(Row)                                                          \
    [[maybe_unused]] void PrintTo(const Row& row, std::ostream* out) {                             \
        *out << ::duskpine::testing::row_label(row, 0);                                            \
    }
