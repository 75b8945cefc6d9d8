/*
 * Writes, checks and removes a string value named VLM under a per-user registry key whose path is
 * given at construction, holding the quoted path of VLM.exe in the program folder. Checking and
 * unregistering read the value back and compare it with the command line this folder would
 * produce, with any enclosing quotes stripped and case ignored. An entry that points elsewhere
 * therefore counts as absent and is left in place. Each call opens the key anew, and a RegistryKey
 * closes it.
 */
#include "shell/win32/run_key_autostart.h"

#include "core/system.h"
#include "shell/win32/handles.h"

#include <optional>
#include <vector>

namespace vlm::win32 {

namespace {

constexpr const wchar_t* kValueName = L"VLM";

bool SamePath(std::wstring_view a, std::wstring_view b)
{
    // TRUE makes the ordinal comparison ignore case, so C:\App\VLM.exe matches c:\app\vlm.exe.
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE)
        == CSTR_EQUAL;
}

std::wstring_view Unquoted(std::wstring_view text)
{
    // Only a pair of quotes around the whole text is removed, so a lone quote stays.
    if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"')
        return text.substr(1, text.size() - 2);
    return text;
}

// The string data of our value under an open key, or nothing when there is none.
std::optional<std::wstring> ReadValue(HKEY key)
{
    DWORD type = 0;
    DWORD size = 0;
    // The first call passes no buffer and only learns the type and byte size; any other type
    // counts as no value.
    if (RegQueryValueExW(key, kValueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS
        || (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::nullopt;
    // One extra zeroed wchar_t ends data stored without a terminator; 10 bytes gives 6 elements.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, kValueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size)
        != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(buffer.data());
}

bool StartsProgram(const std::optional<std::wstring>& data, const std::string& programDir)
{
    return data && SamePath(Unquoted(*data), Unquoted(RunKeyAutostart::CommandLine(programDir)));
}

} // namespace

RunKeyAutostart::RunKeyAutostart(std::wstring keyPath)
    : m_keyPath(std::move(keyPath))
{
}

std::wstring RunKeyAutostart::CommandLine(const std::string& programDir)
{
    return L"\"" + sys::Widen(programDir) + L"\\VLM.exe\"";
}

std::string RunKeyAutostart::RegisterAutostart(const std::string& programDir)
{
    HKEY opened = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, m_keyPath.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr)
        != ERROR_SUCCESS)
        return {};
    const RegistryKey key(opened);
    const std::wstring data = CommandLine(programDir);
    // The size is in bytes and includes the terminating null: "ab" stores 6 bytes.
    const auto bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
    if (RegSetValueExW(key.Get(), kValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()), bytes)
        != ERROR_SUCCESS)
        return kAutostartFailedText;
    return {};
}

void RunKeyAutostart::UnregisterAutostart(const std::string& programDir)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, m_keyPath.c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &opened)
        != ERROR_SUCCESS)
        return;
    const RegistryKey key(opened);
    // Another program folder's copy (or anything else) that uses the name keeps its entry.
    if (StartsProgram(ReadValue(key.Get()), programDir))
        RegDeleteValueW(key.Get(), kValueName);
}

bool RunKeyAutostart::IsRegistered(const std::string& programDir) const
{
    HKEY opened = nullptr;
    // Query-only access; a missing key means not registered.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, m_keyPath.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
        return false;
    const RegistryKey key(opened);
    return StartsProgram(ReadValue(key.Get()), programDir);
}

} // namespace vlm::win32
