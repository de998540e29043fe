#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/hive_connection.h"
#include "platform/registry/registry.h"

// The registry operations on one open hive, inside a transaction the caller holds.
namespace platform::registry::detail {

// A key path split at its backslashes, empty segments dropped; kInvalidParameter for a
// segment longer than the platform allows.
Status SplitPath(std::u16string_view path, std::vector<std::u16string_view>& segments);

// A key or value name as it is compared: ASCII letters in lower case.
std::u16string FoldedName(std::u16string_view name);

Status StoreCreateKey(HiveConnection& hive, Root root, std::u16string_view path);
Status StoreKeyExists(HiveConnection& hive, Root root, std::u16string_view path);
Status StoreDeleteKey(HiveConnection& hive, Root root, std::u16string_view path);
Status StoreEnumSubKeys(HiveConnection& hive, Root root, std::u16string_view path, std::vector<std::u16string>& names);
Status StoreEnumValues(HiveConnection& hive, Root root, std::u16string_view path, std::vector<NamedValue>& values);
Status StoreSetValue(HiveConnection& hive, Root root, std::u16string_view path, std::u16string_view name,
                     const Value& value);
Status StoreGetValue(HiveConnection& hive, Root root, std::u16string_view path, std::u16string_view name, Value& value);
Status StoreDeleteValue(HiveConnection& hive, Root root, std::u16string_view path, std::u16string_view name);

}  // namespace platform::registry::detail
