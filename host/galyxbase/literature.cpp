// Literature references.
#include "galyxbase/literature.h"

#include <utility>

namespace GalyxBase {

Author::Author(std::string lastName, std::string firstName)
    : last_(std::move(lastName)), first_(std::move(firstName)) {}

// Keeps the last name whole and adds one initial for each part of the first name, with parts split
// at spaces and hyphens. ("Smith", "Anna-Maria Jo") gives "Smith, A. M. J.", and an empty first
// name gives just "Smith".
std::string Author::citationName() const {
  std::string text = last_;
  bool first_initial = true;
  bool at_word_start = true;
  for (const char c : first_) {
    // A run of several separators only sets the flag, so no empty initial is ever emitted.
    if (c == ' ' || c == '-') {
      at_word_start = true;
      continue;
    }
    if (at_word_start) {
      text += first_initial ? ", " : " ";
      text += c;
      text += '.';
      first_initial = false;
      at_word_start = false;
    }
  }
  return text;
}

Literature::Literature(std::vector<Author> authors, std::string title, std::string journal,
                       int volume, int year, int firstPage, int lastPage)
    : authors_(std::move(authors)),
      title_(std::move(title)),
      journal_(std::move(journal)),
      volume_(volume),
      year_(year),
      firstPage_(firstPage),
      lastPage_(lastPage) {}

// Authors are joined by "; ", and endSentence closes the author list and the title. "Smith, A."
// followed by the title "Rings" becomes "Smith, A. Rings. ", with no doubled full stop after the
// initial.
std::string Literature::citation() const {
  std::string text;
  for (std::size_t i = 0; i < authors_.size(); ++i) {
    if (i > 0) text += "; ";
    text += authors_[i].citationName();
  }
  // A sentence that already ends in a full stop (an initial) gets no second one.
  const auto endSentence = [](std::string& s) {
    s += (!s.empty() && s.back() == '.') ? " " : ". ";
  };
  endSentence(text);
  text += title_;
  endSentence(text);
  text += journal_ + " " + std::to_string(volume_) + " (" + std::to_string(year_) + ") " +
          std::to_string(firstPage_) + "-" + std::to_string(lastPage_);
  return text;
}

}  // namespace GalyxBase
