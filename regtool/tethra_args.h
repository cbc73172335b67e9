// What the registration tool does with its tokens: show the usage, restart Explorer, or register
// or unregister one DLL.
#pragma once

#include <string>
#include <vector>

#include "regtool/tokenizer.h"

struct TethraPlan {
    enum class Action { Usage, RestartExplorer, Register, Nothing } action = Action::Nothing;
    bool unregister = false;
    bool silent = false;
    std::wstring dllPath;
    bool dllPathTruncated = false;
};

// tokens[0] is the program path. Switches are exact and case-sensitive; the first other token
// is the DLL path, and nothing after it or after "/restartexplorer" counts.
TethraPlan PlanTethra(const std::vector<CommandToken>& tokens);
