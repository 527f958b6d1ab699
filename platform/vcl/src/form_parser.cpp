/*
 * Turns form text into a tree of objects, properties and values by recursive descent, with a
 * method for each construct. It holds the current token and the one after it, and Take is the one
 * step that moves both forward. The tree keeps line numbers, so that the reader can report faults
 * that show up only when classes and properties are looked up. Nothing here knows which classes or
 * properties exist; the first syntax fault throws.
 */
#include <string>

#include "case_insensitive.h"
#include "form_lexer.h"
#include "form_syntax.h"

namespace vcl_detail {
namespace {

class TParser {
 public:
  // Fills both lookahead slots, so a lexical fault in the first two tokens is raised from the
  // constructor.
  explicit TParser(std::string_view text) : lexer_(text) {
    current_ = lexer_.Next();
    next_ = lexer_.Next();
  }

  TFormObject Root() {
    if (current_.type == TFormToken::TType::End)
      FailAtLine(current_.line, "the text is empty; 'object' expected");
    TFormObject root = Object(true);
    // One text holds exactly one root object; a second one after its end is an error, not ignored.
    if (current_.type != TFormToken::TType::End) {
      FailAtLine(current_.line, "text after the end of the root object");
    }
    return root;
  }

 private:
  // Because the lexer runs one token ahead, a lexical fault can be raised while the token before
  // it is being taken. At the end of the text both slots settle on End.
  TFormToken Take() {
    TFormToken taken = std::move(current_);
    current_ = std::move(next_);
    next_ = lexer_.Next();
    return taken;
  }

  static std::string Describe(const TFormToken& token) {
    switch (token.type) {
      case TFormToken::TType::End:
        return "the end of the text";
      case TFormToken::TType::Identifier:
        return "'" + token.text + "'";
      case TFormToken::TType::Integer:
        return "the number " + std::to_string(token.integer);
      case TFormToken::TType::String:
        return "a string";
      case TFormToken::TType::Symbol:
        return "'" + token.text + "'";
    }
    return "a token";
  }

  // Reports the current token, so it must be called before that token is taken.
  [[noreturn]] void Expected(const std::string& what) const {
    FailAtLine(current_.line, what + " expected but " + Describe(current_) + " found");
  }

  bool AtSymbol(char symbol) const {
    return current_.type == TFormToken::TType::Symbol && current_.text[0] == symbol;
  }
  bool AtKeyword(const TFormToken& token, std::string_view keyword) const {
    return token.type == TFormToken::TType::Identifier && SameText(token.text, keyword);
  }
  // "object" and "end" start a statement unless they name a property ("End = 1").
  bool AtStatementKeyword(std::string_view keyword) const {
    return AtKeyword(current_, keyword) &&
           !(next_.type == TFormToken::TType::Symbol && (next_.text == "=" || next_.text == "."));
  }

  void Symbol(char symbol) {
    if (!AtSymbol(symbol)) Expected(std::string("'") + symbol + "'");
    Take();
  }

  std::string Identifier(const std::string& what) {
    if (current_.type != TFormToken::TType::Identifier) Expected(what);
    return Take().text;
  }

  // Reads from 'object' through the matching 'end'. The first identifier is a name only if a colon
  // follows: "object Edit1: TEdit" has name Edit1 and class TEdit, while "object TEdit" has an
  // empty name.
  TFormObject Object(bool isRoot) {
    TFormObject object;
    object.line = current_.line;
    if (!AtStatementKeyword("object")) Expected("'object'");
    Take();
    std::string first = Identifier("a component name or class name");
    if (AtSymbol(':')) {
      Take();
      object.name = std::move(first);
      object.className = Identifier("a class name");
    } else {
      object.className = std::move(first);
    }
    while (!AtStatementKeyword("end")) {
      // Tested before the property branch so that the message can name the line of the object left
      // open.
      if (current_.type == TFormToken::TType::End) {
        FailAtLine(current_.line, "unexpected end of the text; 'end' of the object on line " +
                                      std::to_string(object.line) + " expected");
      }
      if (AtStatementKeyword("object")) {
        // Limits the tree to two levels, the root and its children, and with it the depth of
        // recursion.
        if (!isRoot) FailAtLine(current_.line, "objects are nested only in the root object");
        // Children and properties go to separate lists, so their order relative to each other in
        // the text is not kept.
        object.children.push_back(Object(false));
      } else {
        object.properties.push_back(Property());
      }
    }
    Take();
    return object;
  }

  TFormProperty Property() {
    TFormProperty property;
    property.line = current_.line;
    property.name = Identifier("a property name, 'object' or 'end'");
    if (AtSymbol('.')) {
      Take();
      // Saved before the identifier is taken, since the current token may then be on a later line.
      const int line = current_.line;
      const std::string sub = Identifier("'Strings'");
      if (!SameText(sub, "Strings")) {
        FailAtLine(line, "sub-property " + property.name + "." + sub + " is not supported");
      }
      property.stringsSuffix = true;
    }
    Symbol('=');
    property.value = Value();
    return property;
  }

  TFormValue Value() {
    TFormValue value;
    // The sign is a token of its own, so spaces may stand between it and the number. Both integer
    // paths leave value.type at its initial value, which has to be Integer for the reader to
    // accept the result.
    if (AtSymbol('-') || AtSymbol('+')) {
      const bool negative = Take().text == "-";
      if (current_.type != TFormToken::TType::Integer) Expected("a number");
      value.integer = negative ? -Take().integer : Take().integer;
      return value;
    }
    switch (current_.type) {
      case TFormToken::TType::Integer:
        value.integer = Take().integer;
        return value;
      case TFormToken::TType::Identifier:
        value.type = TFormValue::TType::Identifier;
        value.text = Take().text;
        return value;
      case TFormToken::TType::String:
        value.type = TFormValue::TType::String;
        value.text = Take().text;
        return value;
      default:
        break;
    }
    if (AtSymbol('[')) return SetValue();
    if (AtSymbol('(')) return ListValue();
    Expected("a value");
  }

  // Called with '[' as the current token. Commas are required between members, and one must be
  // followed by another member: [a, b] and [] are accepted, [a,] is not.
  TFormValue SetValue() {
    TFormValue value;
    value.type = TFormValue::TType::Set;
    Take();
    if (AtSymbol(']')) {
      Take();
      return value;
    }
    while (true) {
      value.items.push_back(Identifier("a set member"));
      if (AtSymbol(']')) break;
      if (!AtSymbol(',')) Expected("',' or ']'");
      Take();
    }
    Take();
    return value;
  }

  // Strings follow one another without commas. ( 'a' 'b' ) gives two items, but 'a'#10'b' is a
  // single token and so one item. A list left open ends in an error, since the end of the text is
  // not a string.
  TFormValue ListValue() {
    TFormValue value;
    value.type = TFormValue::TType::List;
    Take();
    while (!AtSymbol(')')) {
      if (current_.type != TFormToken::TType::String) Expected("a string or ')'");
      value.items.push_back(Take().text);
    }
    Take();
    return value;
  }

  TFormLexer lexer_;
  TFormToken current_;
  TFormToken next_;
};

}  // namespace

// Returns a tree only when the text was parsed to its very end; any fault leaves by exception.
TFormObject ParseFormText(std::string_view text) {
  return TParser(text).Root();
}

}  // namespace vcl_detail
