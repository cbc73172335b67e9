// The notices viewer (dialog 143): the whole of the notices file beside the program, read in
// code page 949, in a read-only text field.
#pragma once

#include <string>

#include "app/win32/dialog.h"

class CDlgLicense : public CDialog {
  public:
    // path: the notices file (the program folder's "license.txt").
    explicit CDlgLicense(std::wstring path);

    // The text the viewer shows for the file's bytes: code page 949 to UTF-16, every line
    // ending in CR LF whatever ended it in the file.
    static std::wstring ToDisplayText(const std::string& bytes);

  protected:
    BOOL OnInitDialog() override;

  private:
    std::wstring m_path;
};
