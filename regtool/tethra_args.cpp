/*
 * Turns tokens into a plan by scanning everything after the program path: switches set flags, and
 * the first other token ends the scan.
 */
#include "regtool/tethra_args.h"

TethraPlan PlanTethra(const std::vector<CommandToken>& tokens) {
    TethraPlan plan;
    if (tokens.size() < 2) {
        plan.action = TethraPlan::Action::Usage;
        return plan;
    }
    for (size_t i = 1; i < tokens.size(); ++i) {
        const std::wstring& token = tokens[i].text;
        if (token == L"/u") {
            plan.unregister = true;
        } else if (token == L"/s") {
            plan.silent = true;
        } else if (token == L"/restartexplorer") {
            plan.action = TethraPlan::Action::RestartExplorer;
            return plan;
        } else {
            plan.action = TethraPlan::Action::Register;
            plan.dllPath = token;
            plan.dllPathTruncated = tokens[i].truncated;
            return plan;
        }
    }
    // Only switches, or none at all, leave the action at Nothing.
    return plan;
}
