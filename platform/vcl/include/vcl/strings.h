// TStrings: an abstract list of 8-bit strings; TStringList: the list kept in memory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vcl/persistent.h"

#include <orvane/export.h>

namespace orvane {
namespace ORVANE_API vcl {

class TStrings : public TPersistent {
 public:
  virtual int Count() const = 0;
  // Index errors (outside 0..Count()-1, or 0..Count() for Insert) raise EListError naming the
  // index.
  virtual const std::string& Strings(int index) const = 0;
  virtual void SetStrings(int index, const std::string& s) = 0;
  virtual void Insert(int index, const std::string& s) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;

  const std::string& operator[](int index) const { return Strings(index); }
  // Appends s; returns its index.
  int Add(const std::string& s);
  void AddStrings(const TStrings& strings);
  // Index of the first line equal to s (case-sensitive), or -1.
  int IndexOf(const std::string& s) const;

  // Every line followed by CR LF.
  std::string Text() const;
  // Replaces the lines with text split at CR LF, CR or LF. A final line break does not make an
  // empty last line; empty text gives no lines.
  void SetText(std::string_view text);

  // Copies the lines of another TStrings; any other source raises EConvertError.
  void Assign(const TPersistent& source) override;
  void Assign(const TStrings& source);

  friend bool operator==(const TStrings& a, const TStrings& b);
};

class TStringList : public TStrings {
 public:
  TStringList() = default;
  TStringList(std::initializer_list<std::string> lines) : FLines(lines) {}

  int Count() const override { return static_cast<int>(FLines.size()); }
  const std::string& Strings(int index) const override;
  void SetStrings(int index, const std::string& s) override;
  void Insert(int index, const std::string& s) override;
  void Delete(int index) override;
  void Clear() override { FLines.clear(); }

 private:
  void CheckIndex(int index, int limit) const;

  std::vector<std::string> FLines;
};

}  // namespace vcl
}  // namespace orvane

#ifndef ORVANE_NO_USING_NAMESPACES
using namespace orvane::vcl;
#endif
