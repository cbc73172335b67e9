// The registration script of the COM server: the keys it writes under HKEY_CLASSES_ROOT, in the
// usual registry-script form (keys in braces, "= s 'text'" default values, "val Name = s 'text'"
// named values, NoRemove and ForceRemove flags). Parsed here without Windows; applied by the
// server's registration code.
#pragma once

#include <string>
#include <utility>
#include <vector>

enum class KeyFlag {
    None,         // created on registration; left alone on removal
    NoRemove,     // created on registration when missing; kept on removal
    ForceRemove,  // deleted with its subtree and recreated on registration; deleted on removal
};

struct RegistryScriptKey {
    KeyFlag flag = KeyFlag::None;
    std::wstring name;
    bool hasDefault = false;
    std::wstring defaultValue;
    std::vector<std::pair<std::wstring, std::wstring>> values;  // named string values
    std::vector<RegistryScriptKey> children;
};

struct RegistryScript {
    // Each root is named as the script names it ("HKCR"); its children are the keys below it.
    std::vector<RegistryScriptKey> roots;
};

// Parses script text with every "%NAME%" replaced from replacements. Returns false and an error
// text naming the token when the script is malformed.
bool ParseRegistryScript(const std::wstring& text,
                         const std::vector<std::pair<std::wstring, std::wstring>>& replacements,
                         RegistryScript& script, std::wstring& error);
