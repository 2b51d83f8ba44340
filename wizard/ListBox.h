#pragma once
// A window's list box as the receiver of GetFiles' list lines.
#include "startup/FileListReply.h"
#include "wizard/FormControls.h"

namespace relaydesk::wizard {

class ListFeed : public ListBoxSink {
public:
    explicit ListFeed(ListBox& list) : list_(list) {}
    void AddItem(const std::string& line) override { list_.AddItem(line); }

private:
    ListBox& list_;
};

}  // namespace relaydesk::wizard
