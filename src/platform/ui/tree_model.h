#pragma once
// The items of a tree control built from a template: text and item data, in a
// hierarchy, shown by the toolkit's own tree view in one text column, so that
// assistive technology reads every item by its text.
#include <wx/dataview.h>

#include <memory>
#include <vector>

#include "platform/ui/window.h"

namespace zyn::ui {

class TreeModel final : public wxDataViewModel {
 public:
  // A new item under `parent` (the root when not ok), after its last child.
  wxDataViewItem append(const wxDataViewItem& parent, const wxString& text, ItemData data);
  void clear();
  ItemData data(const wxDataViewItem& item) const;

  unsigned int GetColumnCount() const override { return 1; }
  wxString GetColumnType(unsigned int) const override { return "string"; }
  void GetValue(wxVariant& value, const wxDataViewItem& item, unsigned int column) const override;
  bool SetValue(const wxVariant&, const wxDataViewItem&, unsigned int) override { return false; }
  wxDataViewItem GetParent(const wxDataViewItem& item) const override;
  bool IsContainer(const wxDataViewItem& item) const override;
  unsigned int GetChildren(const wxDataViewItem& item, wxDataViewItemArray& children) const override;

 private:
  struct Node {
    wxString text;
    ItemData data = 0;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
  };
  static Node* node(const wxDataViewItem& item) { return static_cast<Node*>(item.GetID()); }
  const Node& node_or_root(const wxDataViewItem& item) const { return item.IsOk() ? *node(item) : root_; }

  Node root_;
};

}  // namespace zyn::ui
