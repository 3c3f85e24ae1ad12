/*
 * Makes a getter and setter pair look like a data member: an object holds just a pointer to its
 * owner and forwards reads and writes to the owner's methods. The value itself stays in the owner.
 */
#pragma once
// Property syntax for the class library: `Button->Enabled = false;` calls the setter, reading calls the getter.
#include <utility>

namespace vcl {

template <class Owner, class T, T (Owner::*Getter)() const, void (Owner::*Setter)(T)>
class Property {
public:
  explicit Property(Owner* owner) : owner_(owner) {}
  Property(const Property&) = delete;

  Property& operator=(T value) {
    (owner_->*Setter)(std::move(value));
    return *this;
  }
  // Assigning one property to another passes the value through this owner's setter; owner_ stays
  // as it is. Without this overload the pointer member would not be the thing to copy.
  Property& operator=(const Property& other) { return *this = static_cast<T>(other); }
  operator T() const { return (owner_->*Getter)(); }
  T operator()() const { return (owner_->*Getter)(); }

  friend bool operator==(const Property& p, const T& value) { return p() == value; }

private:
  Owner* owner_;
};

template <class Owner, class T, T (Owner::*Getter)() const>
class ReadOnlyProperty {
public:
  explicit ReadOnlyProperty(Owner* owner) : owner_(owner) {}
  ReadOnlyProperty(const ReadOnlyProperty&) = delete;
  ReadOnlyProperty& operator=(const ReadOnlyProperty&) = delete;
  operator T() const { return (owner_->*Getter)(); }
  T operator()() const { return (owner_->*Getter)(); }

private:
  Owner* owner_;
};

}  // namespace vcl
