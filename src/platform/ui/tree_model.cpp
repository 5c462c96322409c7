#include "platform/ui/tree_model.h"

namespace zyn::ui {

wxDataViewItem TreeModel::append(const wxDataViewItem& parent, const wxString& text, ItemData data) {
  Node& under = parent.IsOk() ? *node(parent) : root_;
  auto made = std::make_unique<Node>();
  made->text = text;
  made->data = data;
  made->parent = &under;
  const wxDataViewItem item(made.get());
  under.children.push_back(std::move(made));
  ItemAdded(parent, item);
  return item;
}

void TreeModel::clear() {
  root_.children.clear();
  Cleared();
}

ItemData TreeModel::data(const wxDataViewItem& item) const { return item.IsOk() ? node(item)->data : 0; }

void TreeModel::GetValue(wxVariant& value, const wxDataViewItem& item, unsigned int /*column*/) const {
  value = item.IsOk() ? node(item)->text : wxString();
}

wxDataViewItem TreeModel::GetParent(const wxDataViewItem& item) const {
  if (!item.IsOk() || node(item)->parent == &root_) return wxDataViewItem();
  return wxDataViewItem(node(item)->parent);
}

// Every item may get children after it was shown, so each one is a container
// from the start; the view draws no expander for one without children.
bool TreeModel::IsContainer(const wxDataViewItem& /*item*/) const { return true; }

unsigned int TreeModel::GetChildren(const wxDataViewItem& item, wxDataViewItemArray& children) const {
  const Node& parent = node_or_root(item);
  for (const auto& child : parent.children) children.Add(wxDataViewItem(child.get()));
  return static_cast<unsigned int>(parent.children.size());
}

}  // namespace zyn::ui
