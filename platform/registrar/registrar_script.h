#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/hresult.h"
#include "platform/registry/registry.h"

// Registrar scripts: the text form in which a module describes its registry entries.
//
//   HKCR
//   {
//       NoRemove CLSID
//       {
//           ForceRemove {6B29FC40-CA47-1067-B31D-00DD010662DA} = s 'Band'
//           {
//               InprocServer32 = s '%MODULE%'
//               {
//                   val ThreadingModel = s 'Apartment'
//               }
//           }
//       }
//   }
//
// Tokens are separated by white space; 'quoted' names and values may hold spaces, with
// '' standing for one quote. Value types: s (text), e (expandable text), d (number,
// decimal or 0x hex), b (hex bytes), m (texts separated by \0). %NAME% in a name or a
// value is replaced from the replacement map, %% is a literal %. Replacements are made
// inside the tokens, so a replacement value can never change the script's structure.
namespace platform::registrar {

using com::HRESULT;

// The script has a syntax error (detail in the parse's error text).
inline constexpr HRESULT kRegistrarSyntaxError = com::MakeHresult(0x80040A01u);
// A value does not fit its type: a d value that is no number, a b value that is no hex.
inline constexpr HRESULT kRegistrarBadValue = com::MakeHresult(0x80040A02u);

enum class KeyFlag { None, NoRemove, ForceRemove, Delete };

struct ScriptValue {
    std::u16string name;
    registry::Value value;
};

struct ScriptKey {
    KeyFlag flag = KeyFlag::None;
    std::u16string name;
    std::optional<registry::Value> defaultValue;
    std::vector<ScriptValue> values;
    std::vector<ScriptKey> subKeys;
};

struct ScriptRoot {
    registry::Root root;
    ScriptKey body;  // nameless: the root key itself, never removed
};

struct Script {
    std::vector<ScriptRoot> roots;
};

// Replacement names compare ignoring ASCII case.
using Replacements = std::vector<std::pair<std::u16string, std::u16string>>;

// S_OK; DISP_E_EXCEPTION when a %NAME% has no replacement; kRegistrarSyntaxError or
// kRegistrarBadValue otherwise, with a line-numbered explanation in error.
HRESULT ParseScript(std::u16string_view text, const Replacements& replacements, Script& script, std::u16string& error);

// Script file bytes as text: UTF-16 or UTF-8 with their byte-order marks, UTF-8 when the
// bytes are well-formed UTF-8, otherwise the system's 8-bit code page.
std::u16string DecodeScriptBytes(std::string_view bytes);
bool IsWellFormedUtf8(std::string_view bytes);

}  // namespace platform::registrar
