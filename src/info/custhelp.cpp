/*
 * Draws one page of fixed text over the whole screen and returns after a key. The only part that
 * varies is the title set into the frame's top edge, which comes from the memory variable TITLE.
 * Colours are switched by name between HI and NORM, and each switch holds for what is drawn after
 * it.
 */
#include "info/custhelp.h"

#include "look/frame.h"
#include "runtime/lang/call_stack.h"
#include "runtime/lang/memvars.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/screen.h"

namespace tobrix {

namespace {

// Every line fits inside the frame; the paragraphs start at column 2.
constexpr const char* kPublisher = "Vantry Shareware Publishing";
constexpr const char* kContact[] = {
    "Vantry, P.O. Box 555, Lantern Falls, OR 97999, USA",
    "Telephone (503) 555-0100    Fax (503) 555-0101    BBS (503) 555-0102",
    "E-mail orders@vantry.example.com    Web www.vantry.example.com",
    "Distributors: UK 555-0110  Canada 555-0120  Germany 555-0130  Japan 555-0140",
};
constexpr const char* kFirstParagraph[] = {
    "Vantry has collected, tested and catalogued shareware since 1989. Every",
    "product in this directory was installed and run on our own machines before",
    "it was listed, and every archive on the disc was checked for viruses.",
    "Shareware is try-before-you-buy software: if you keep using a program,",
    "register it with its author. Registration brings the full version, manuals",
    "and support, and it keeps the authors writing the programs you rely on.",
};
constexpr const char* kSecondParagraph[] = {
    "Vantry also publishes the Tobrix Windows Library and the Tobrix Games",
    "Library, each on its own disc. Subscribers to the update service receive a",
    "new disc every quarter with the latest versions and the season's new",
    "products; the supplement on each update is merged into this directory the",
    "first time the browser starts. Call or write for prices and terms.",
};

}  // namespace

void CUSTHELP() {
  ProcedureFrame frame("CUSTHELP");
  screen().clear();
  setColourOf("HI");
  CENTER(1, kPublisher);
  setColourOf("NORM");
  screen().box(0, 0, 24, 79, kFullScreenFrame);

  setColourOf("HI");
  // A TITLE that holds no text counts as empty, and only the two blanks are written into the
  // frame.
  const Value& title = memvars().get("TITLE");
  const std::string text = title.isCharacter() ? title.text() : std::string();
  const int half = static_cast<int>(text.size() + 1) / 2;  // rounded up
  // Comes after the frame because it overwrites part of row 0. With 25 characters, half is 13: the
  // leading blank lands on column 25 and the text on columns 26 to 50.
  screen().writeAt(0, 38 - half, " " + text + " ");

  setColourOf("NORM");
  int row = 2;
  for (const char* line : kContact) CENTER(row++, line);
  // The starting rows are fixed, not derived from the text. The six lines here fill rows 7 to 12
  // and leave row 13 blank; an eighth line would be overwritten by the second paragraph.
  row = 7;
  for (const char* line : kFirstParagraph) screen().writeAt(row++, 2, line);
  row = 14;
  for (const char* line : kSecondParagraph) screen().writeAt(row++, 2, line);

  setColourOf("HI");
  screen().writeAt(23, 15, "Press any key to continue...");
  setColourOf("NORM");
  keyboard().waitKey();
}

}  // namespace tobrix
