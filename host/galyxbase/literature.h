// Literature references that calculators cite in their metadata.
#pragma once

#include <string>
#include <vector>

#include "galyxbase/export.h"

namespace GalyxBase {

/// One author of a publication.
class GALYXBASE_API Author {
 public:
  Author(std::string lastName, std::string firstName);
  const std::string& lastName() const { return last_; }
  const std::string& firstName() const { return first_; }
  /// "Last, F." (initials of every part of the first name).
  std::string citationName() const;
  bool operator==(const Author&) const = default;

 private:
  std::string last_;
  std::string first_;
};

/// A journal article: authors, title, journal, volume, year and page range.
class GALYXBASE_API Literature {
 public:
  Literature(std::vector<Author> authors, std::string title, std::string journal, int volume,
             int year, int firstPage, int lastPage);
  const std::vector<Author>& authors() const { return authors_; }
  const std::string& title() const { return title_; }
  const std::string& journal() const { return journal_; }
  int volume() const { return volume_; }
  int year() const { return year_; }
  int firstPage() const { return firstPage_; }
  int lastPage() const { return lastPage_; }
  /// "Last, F.; Other, G. Title. Journal Volume (Year) First-Last".
  std::string citation() const;
  bool operator==(const Literature&) const = default;

 private:
  std::vector<Author> authors_;
  std::string title_;
  std::string journal_;
  int volume_;
  int year_;
  int firstPage_;
  int lastPage_;
};

}  // namespace GalyxBase
