/*
 * Runs registrar scripts against the registry. Run parses the text with ParseScript using the
 * replacements held in the object, then walks each root's key tree inside one RunTransaction with
 * RegisterKey or UnregisterKey. The first non-success status stops the walk and becomes the
 * result. File runs first decode the bytes with DecodeScriptBytes. m_lastError is cleared at the
 * start of each run and afterwards holds the parse or registry failure text.
 */
#include "platform/registrar/registrar.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/codepage/codepage.h"
#include "platform/com/message_text.h"
#include "platform/trace/trace.h"
#include "platform/text/ascii_case.h"

namespace platform::registrar {

namespace {

using platform::text::EqualsIgnoringAsciiCase;

namespace reg = registry;

// An empty base is the root itself: Join(u"", u"CLSID") gives "CLSID", and Join(u"CLSID", u"x")
// gives "CLSID\x".
std::u16string Join(std::u16string_view base, std::u16string_view name) {
    if (base.empty()) {
        return std::u16string(name);
    }
    std::u16string path(base);
    path += u'\\';
    path += name;
    return path;
}

// A missing key or value counts as already gone, so deleting twice or removing an absent key
// succeeds.
reg::Status IgnoreMissing(reg::Status status) { return status == reg::kFileNotFound ? reg::kSuccess : status; }

reg::Status SetValues(reg::Transaction& tx, reg::Root root, const std::u16string& path, const ScriptKey& key) {
    if (key.defaultValue) {
        // The default value is the value with an empty name.
        if (reg::Status s = tx.SetValue(root, path, u"", *key.defaultValue); s != reg::kSuccess) {
            return s;
        }
    }
    for (const auto& value : key.values) {
        if (reg::Status s = tx.SetValue(root, path, value.name, value.value); s != reg::kSuccess) {
            return s;
        }
    }
    return reg::kSuccess;
}

// Each key is created before its values and subkeys, so every path written already exists.
reg::Status RegisterKey(reg::Transaction& tx, reg::Root root, const std::u16string& path, const ScriptKey& key) {
    if (key.flag == KeyFlag::Delete) {
        return IgnoreMissing(tx.DeleteKey(root, path));
    }
    if (key.flag == KeyFlag::ForceRemove) {
        // ForceRemove clears the old subtree first, so afterwards only what the script lists
        // remains.
        if (reg::Status s = IgnoreMissing(tx.DeleteKey(root, path)); s != reg::kSuccess) {
            return s;
        }
    }
    if (reg::Status s = tx.CreateKey(root, path); s != reg::kSuccess) {
        return s;
    }
    if (reg::Status s = SetValues(tx, root, path, key); s != reg::kSuccess) {
        return s;
    }
    for (const auto& sub : key.subKeys) {
        if (reg::Status s = RegisterKey(tx, root, Join(path, sub.name), sub); s != reg::kSuccess) {
            return s;
        }
    }
    return reg::kSuccess;
}

reg::Status UnregisterKey(reg::Transaction& tx, reg::Root root, const std::u16string& path, const ScriptKey& key) {
    if (key.flag == KeyFlag::Delete) {
        return reg::kSuccess;
    }
    // An absent key needs no work for itself or for anything below it.
    reg::Status exists = tx.KeyExists(root, path);
    if (exists == reg::kFileNotFound) {
        return reg::kSuccess;
    }
    if (exists != reg::kSuccess) {
        return exists;
    }
    if (key.flag == KeyFlag::ForceRemove) {
        // The key was just found, so any failure here is returned as it is.
        return tx.DeleteKey(root, path);
    }
    // Values and subkeys are removed before the key itself, so the emptiness check below sees only
    // what the script did not remove.
    for (const auto& value : key.values) {
        if (reg::Status s = IgnoreMissing(tx.DeleteValue(root, path, value.name)); s != reg::kSuccess) {
            return s;
        }
    }
    for (const auto& sub : key.subKeys) {
        if (reg::Status s = UnregisterKey(tx, root, Join(path, sub.name), sub); s != reg::kSuccess) {
            return s;
        }
    }
    if (key.flag == KeyFlag::NoRemove) {
        return reg::kSuccess;
    }
    // A key that other software has put subkeys under stays for them.
    std::vector<std::u16string> left;
    if (reg::Status s = tx.EnumSubKeys(root, path, left); s != reg::kSuccess) {
        return s;
    }
    return left.empty() ? tx.DeleteKey(root, path) : reg::kSuccess;
}

// Maps the errno from opening a script file to an HRESULT; any unlisted errno becomes E_FAIL.
HRESULT FromErrno(int error) {
    switch (error) {
        case ENOENT:
            return com::HresultFromWin32(2);
        case ENOTDIR:
            return com::HresultFromWin32(3);
        case EACCES:
        case EPERM:
        case EISDIR:
            return com::E_ACCESSDENIED;
        case ENOMEM:
            return com::E_OUTOFMEMORY;
        default:
            return com::E_FAIL;
    }
}

}  // namespace

HRESULT Registrar::AddReplacement(std::u16string_view name, std::u16string_view value) {
    if (name.empty()) {
        return com::E_INVALIDARG;
    }
    // A name already present keeps its first spelling and gets only its value replaced.
    for (auto& [key, existing] : m_replacements) {
        if (EqualsIgnoringAsciiCase(key, name)) {
            existing = value;
            return com::S_OK;
        }
    }
    m_replacements.emplace_back(name, value);
    return com::S_OK;
}

HRESULT Registrar::ClearReplacements() {
    m_replacements.clear();
    return com::S_OK;
}

HRESULT Registrar::StringRegister(std::u16string_view script) { return Run(script, true); }

HRESULT Registrar::StringUnregister(std::u16string_view script) { return Run(script, false); }

HRESULT Registrar::FileRegister(const std::filesystem::path& path) { return RunFile(path, true); }

HRESULT Registrar::FileUnregister(const std::filesystem::path& path) { return RunFile(path, false); }

HRESULT Registrar::RunFile(const std::filesystem::path& path, bool doRegister) {
    m_lastError.clear();
    std::error_code ec;
    // Checked first, so a folder gives E_ACCESSDENIED instead of whatever opening or reading it
    // would give.
    if (std::filesystem::is_directory(path, ec)) {
        m_lastError = u"the script is a folder";
        return com::E_ACCESSDENIED;
    }
    // errno is cleared because a failed stream open need not set it; a 0 afterwards is reported as
    // ENOENT.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        int error = errno;
        m_lastError = u"cannot open the script file";
        return FromErrno(error == 0 ? ENOENT : error);
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only bad() counts as a failure, because reaching the end of the file sets eof and fail as
    // part of a normal read.
    if (in.bad()) {
        m_lastError = u"cannot read the script file";
        return com::E_FAIL;
    }
    return Run(DecodeScriptBytes(bytes), doRegister);
}

HRESULT Registrar::Run(std::u16string_view text, bool doRegister) {
    m_lastError.clear();
    Script script;
    // A parse failure ends the run before any transaction starts, so the registry is untouched.
    HRESULT parsed = ParseScript(text, m_replacements, script, m_lastError);
    if (com::Failed(parsed)) {
        trace::Line(u"registrar: " + m_lastError);
        return parsed;
    }
    reg::Status status = reg::RunTransaction([&](reg::Transaction& tx) {
        // Roots run in script order; the first failing root stops the rest, and the failed
        // transaction leaves nothing applied.
        for (const auto& root : script.roots) {
            reg::Status s =
                doRegister ? RegisterKey(tx, root.root, u"", root.body) : UnregisterKey(tx, root.root, u"", root.body);
            if (s != reg::kSuccess) {
                return s;
            }
        }
        return reg::kSuccess;
    });
    if (status != reg::kSuccess) {
        m_lastError = u"the registry refused a change (error " + codepage::AnsiToUtf16(std::to_string(status)) + u")";
        trace::Line(u"registrar: " + m_lastError);
        // The registry status is a Win32-style code; it is wrapped as an HRESULT for the caller
        // and shown in decimal in m_lastError.
        return com::HresultFromWin32(status);
    }
    return com::S_OK;
}

std::u16string MessageText(HRESULT code) {
    if (code == kRegistrarSyntaxError) {
        return u"The registrar script has a syntax error.";
    }
    if (code == kRegistrarBadValue) {
        return u"A value in the registrar script does not fit its type.";
    }
    // A hive file that is not a hive, or whose folder is missing: the text names the file.
    if ((static_cast<std::uint32_t>(code) >> 16) == 0x8007u) {
        if (std::u16string hive = reg::HiveFailureText(code & 0xFFFF); !hive.empty()) {
            return hive;
        }
    }
    return com::SystemMessageText(code);
}

}  // namespace platform::registrar
