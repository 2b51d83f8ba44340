#pragma once
// A window's list box as the receiver of GetFiles' list lines.
#include <QListWidget>

#include "startup/FileListReply.h"
#include "wizard/FormLook.h"

namespace relaydesk::wizard {

class ListBox : public ListBoxSink {
public:
    explicit ListBox(QListWidget* list) : list_(list) {}
    void AddItem(const std::string& line) override { list_->addItem(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()))); }

private:
    QListWidget* list_;
};

}  // namespace relaydesk::wizard
