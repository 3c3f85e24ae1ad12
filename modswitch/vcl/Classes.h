#pragma once
// Components with owners, and the string list.
#include <vector>

#include "vcl/Property.h"
#include "vcl/System.h"

namespace vcl {

// A component is destroyed together with its owner, newest first.
class TComponent : public TObject {
public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;

  TComponent* Owner() const { return owner_; }
  TComponent* FindComponent(const AnsiString& name) const;
  AnsiString Name;

protected:
  void DestroyComponents();

private:
  TComponent* owner_;
  std::vector<TComponent*> components_;
};

// Lines of text. Files are read whole; a line ends at CR LF, a lone LF or a lone CR, a last line without an
// ending counts, and reading stops at the first NUL byte. Saving ends every line with CR LF.
class TStringList : public TObject {
  AnsiString Get(int index) const;
  void Put(int index, AnsiString value);
  int GetCount() const { return static_cast<int>(lines_.size()); }

public:
  class LineRef {
  public:
    LineRef(TStringList* list, int index) : list_(list), index_(index) {}
    LineRef& operator=(const AnsiString& value) {
      list_->Put(index_, value);
      return *this;
    }
    operator AnsiString() const { return list_->Get(index_); }
    friend bool operator==(const LineRef& line, const AnsiString& value) { return static_cast<AnsiString>(line) == value; }

  private:
    TStringList* list_;
    int index_;
  };

  // A const list hands out copies of its lines; only a writable one hands out lines to assign to.
  class StringsProperty {
  public:
    explicit StringsProperty(TStringList* list) : list_(list) {}
    StringsProperty(const StringsProperty&) = delete;
    StringsProperty& operator=(const StringsProperty&) = delete;
    LineRef operator[](int index) { return LineRef(list_, index); }
    AnsiString operator[](int index) const { return list_->Get(index); }

  private:
    TStringList* list_;
  };

  TStringList() = default;

  void Add(const AnsiString& line) { lines_.push_back(line); }
  void Clear() { lines_.clear(); }
  void SetText(const AnsiString& text);  // splits by the line rules above
  AnsiString GetText() const;            // every line followed by CR LF

  void LoadFromFile(const AnsiString& fileName);      // EFOpenError when the file cannot be read
  void SaveToFile(const AnsiString& fileName) const;  // EFCreateError when it cannot be written

  StringsProperty Strings{this};  // EStringListError for an index out of range
  ReadOnlyProperty<TStringList, int, &TStringList::GetCount> Count{this};

private:
  std::vector<AnsiString> lines_;
};

}  // namespace vcl
