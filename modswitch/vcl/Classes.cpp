/*
 * Keeps the ownership links between components and converts text to lines and back. A component
 * joins its owner's list when constructed and leaves it when destroyed. Loading and saving pass
 * through SetText and GetText, so a file loaded as "1" is saved as "1\r\n".
 */
#include "vcl/Classes.h"

#include <algorithm>

#include "vcl/FileSystem.h"

namespace vcl {

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  DestroyComponents();
  if (owner_) std::erase(owner_->components_, this);
}

// Clearing owner_ before the delete keeps the child's destructor from erasing itself from
// components_ a second time.
void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    TComponent* last = components_.back();
    last->owner_ = nullptr;
    components_.pop_back();
    delete last;
  }
}

// Searches direct children only; among duplicate names the oldest wins.
TComponent* TComponent::FindComponent(const AnsiString& name) const {
  auto it = std::find_if(components_.begin(), components_.end(), [&](const TComponent* c) { return c->Name == name; });
  return it == components_.end() ? nullptr : *it;
}

AnsiString TStringList::Get(int index) const {
  if (index < 0 || index >= GetCount()) throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  return lines_[static_cast<size_t>(index)];
}

void TStringList::Put(int index, AnsiString value) {
  if (index < 0 || index >= GetCount()) throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  lines_[static_cast<size_t>(index)] = std::move(value);
}

void TStringList::SetText(const AnsiString& text) {
  lines_.clear();
  // Without a NUL, find gives npos and the minimum is the full size.
  const size_t end = std::min(text.find('\0'), text.size());
  size_t start = 0;
  size_t i = 0;
  while (i < end) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines_.push_back(text.substr(start, i - start));
      // CR LF counts as one break: "a\r\n\nb" gives "a", "", "b".
      i += (c == '\r' && i + 1 < end && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < end) lines_.push_back(text.substr(start, end - start));
}

AnsiString TStringList::GetText() const {
  AnsiString text;
  for (const AnsiString& line : lines_) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// Reading comes first, so a failed read leaves the old lines intact.
void TStringList::LoadFromFile(const AnsiString& fileName) {
  AnsiString bytes = fs::ReadWholeFile(fileName);
  SetText(bytes);
}

void TStringList::SaveToFile(const AnsiString& fileName) const { fs::ReplaceWholeFile(fileName, GetText()); }

}  // namespace vcl
