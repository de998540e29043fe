#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/hive_work.h"
#include "platform/registry/registry.h"

// The registry operations as callers see them: each goes to its root's hive, except HKLM
// when this user may not write the machine hive, where the per-user virtual store takes
// the writes and is read before the machine hive (see registry.h).
namespace platform::registry::detail {

// Where the user hive keeps its copy of an HKLM path.
std::u16string VirtualStorePath(std::u16string_view machinePath);

Status RoutedCreateKey(HiveWork& work, Root root, std::u16string_view path);
Status RoutedKeyExists(HiveWork& work, Root root, std::u16string_view path);
Status RoutedDeleteKey(HiveWork& work, Root root, std::u16string_view path);
Status RoutedEnumSubKeys(HiveWork& work, Root root, std::u16string_view path, std::vector<std::u16string>& names);
Status RoutedEnumValues(HiveWork& work, Root root, std::u16string_view path, std::vector<NamedValue>& values);
Status RoutedSetValue(HiveWork& work, Root root, std::u16string_view path, std::u16string_view name,
                      const Value& value);
Status RoutedGetValue(HiveWork& work, Root root, std::u16string_view path, std::u16string_view name, Value& value);
Status RoutedDeleteValue(HiveWork& work, Root root, std::u16string_view path, std::u16string_view name);

}  // namespace platform::registry::detail
