#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/com/hresult.h"
#include "platform/registrar/registrar_script.h"

// Applies registrar scripts (see registrar_script.h) to the registry store, register or
// unregister. A run is one registry transaction: when it fails, nothing of it remains.
//
// Register: every key is created (ForceRemove keys are first removed with their subtree,
// Delete keys are removed and nothing more), default values and val values are written.
// Unregister: val values are removed; ForceRemove keys go with their subtree; other keys
// go once their listed subkeys are processed and no subkey is left, except NoRemove keys,
// which stay; Delete keys are left alone.
namespace platform::registrar {

class Registrar {
public:
    virtual ~Registrar() = default;

    // Adds or replaces a %NAME% value (names compare ignoring ASCII case).
    HRESULT AddReplacement(std::u16string_view name, std::u16string_view value);
    HRESULT ClearReplacements();

    HRESULT StringRegister(std::u16string_view script);
    HRESULT StringUnregister(std::u16string_view script);
    HRESULT FileRegister(const std::filesystem::path& path);
    HRESULT FileUnregister(const std::filesystem::path& path);

    // What went wrong in the last failed run, for a trace line ("line 4: '{' expected").
    const std::u16string& LastErrorDetail() const { return m_lastError; }

private:
    HRESULT Run(std::u16string_view script, bool doRegister);
    HRESULT RunFile(const std::filesystem::path& path, bool doRegister);

    Replacements m_replacements;
    std::u16string m_lastError;
};

// The text for a result code of a registrar run: the registrar's own codes, then the
// system's message texts; empty when there is none.
std::u16string MessageText(HRESULT code);

}  // namespace platform::registrar
