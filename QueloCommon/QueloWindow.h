#pragma once

#include <string>
#include <vector>

// A small dialog addressed the way a dialog-resource toolkit addresses one:
// the window comes from a numeric resource id, its controls have numeric ids
// and button clicks arrive as onClick with the control's id. Implementations
// run every window operation on the GUI thread for the caller.
//
// Dialogs are deleted through their own classes, never through this type, so
// it has no public destructor.
class QueloWindow {
public:
    virtual void* nativeID() = 0;
    virtual void SetUp() = 0;
    virtual void TearDown() = 0;
    // With modal true, returns once the window has been closed.
    virtual void Show(bool modal) = 0;
    virtual void Hide() = 0;
    virtual void BringToFront() = 0;
    virtual void Enable(int controlId) = 0;
    virtual void Disable(int controlId) = 0;
    virtual void UpdateData() = 0;
    // UTF-8 text.
    virtual void SetText(int controlId, std::string text, int fontSize, int fontWeight) = 0;
    // UTF-16 text ended by a zero unit.
    virtual void SetText(int controlId, unsigned short* text, int fontSize, int fontWeight) = 0;
    virtual void SetChecked(int controlId, bool checked) = 0;
    virtual void SetIcon(int controlId, unsigned short iconId) = 0;
    virtual void SetImage(int controlId, std::string imagePath) = 0;
    virtual void AddColumn(int controlId, wchar_t* title, int width, int format) = 0;
    virtual void AddItem(int controlId, std::vector<std::string> columns) = 0;
    virtual void ClearItems(int controlId) = 0;
    virtual void AddTab(wchar_t* title, int controlId, int pageIndex, QueloWindow* page) = 0;
    virtual void onClick(int controlId, int notification) = 0;
    virtual void SetProgressRange(int controlId, int low, int high) = 0;
    virtual void SetProgressPosition(int controlId, int position) = 0;
    // True when it handled pending events itself.
    virtual bool ProcessWithoutBlocking() = 0;

protected:
    QueloWindow() = default;
    ~QueloWindow() = default;
};
