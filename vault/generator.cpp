/*
 * Generates passwords and passphrases from a caller-supplied random source. A password draws one
 * character from each chosen set, fills up from all sets together and is then shuffled; a
 * passphrase draws words from the built-in list and joins them. Both check their size limits
 * before drawing, and both send each draw through one helper that turns a failure of the source
 * into a crypto error. A failed draw ends the call without a result.
 */
#include "vault/generator.h"

#include <string_view>
#include <vector>

#include "crypto/unicode.h"
#include "vault/random_draw.h"

namespace tessary::vault {
namespace {

// The lower limit must not fall below the number of character sets, which is four: each chosen set
// contributes one character before the length is looked at again. The error texts in the two
// generators repeat these limits and have to change with them.
constexpr std::uint64_t kMinLength = 5;
constexpr std::uint64_t kMaxLength = 128;
constexpr std::uint64_t kMinWords = 3;
constexpr std::uint64_t kMaxWords = 20;

// The four sets share no character, so joining them gives a pool in which each character occurs
// once.
constexpr std::string_view kLower = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kSymbols = "!@#$%^&*()-_=+[]{};:,.?";
// Removing these leaves 25 lower-case letters, 24 upper-case letters and 8 digits; the symbols
// lose nothing.
constexpr std::string_view kAmbiguous = "lI1O0";

// 310 words, one a line, each line ended by CR LF.
constexpr std::string_view kWordList =
    "about\r\nabove\r\nacid\r\nadmit\r\nafter\r\nagain\r\nagree\r\nahead\r\nalarm\r\nalbum\r\n"
    "alert\r\nalien\r\nallow\r\nalone\r\nalpha\r\nanger\r\nangle\r\nankle\r\napart\r\napple\r\n"
    "arena\r\nargue\r\narmor\r\narray\r\nasset\r\navoid\r\nawake\r\nbadge\r\nbaker\r\nbasic\r\n"
    "beach\r\nbegin\r\nbeing\r\nbench\r\nberry\r\nblade\r\nblame\r\nblank\r\nblast\r\nblaze\r\n"
    "bleed\r\nblend\r\nblind\r\nblock\r\nblood\r\nbloom\r\nblown\r\nboard\r\nbonus\r\nbound\r\n"
    "boxer\r\nbrain\r\nbrand\r\nbrave\r\nbread\r\nbreak\r\nbrick\r\nbrief\r\nbring\r\nbroad\r\n"
    "broke\r\nbrown\r\nbrush\r\nbuild\r\nbunch\r\nburnt\r\nbuyer\r\ncabin\r\ncable\r\ncandy\r\n"
    "cargo\r\ncarry\r\ncatch\r\ncause\r\ncedar\r\nchain\r\nchair\r\nchalk\r\ncharm\r\nchase\r\n"
    "cheap\r\ncheck\r\nchess\r\nchief\r\nchild\r\nchunk\r\ncivic\r\nclaim\r\nclass\r\nclean\r\n"
    "clear\r\nclimb\r\nclock\r\nclose\r\ncloud\r\ncoach\r\ncoast\r\ncoral\r\ncount\r\ncover\r\n"
    "crack\r\ncraft\r\ncrash\r\ncream\r\ncrime\r\ncross\r\ncrowd\r\ncrush\r\ncurve\r\ncycle\r\n"
    "daily\r\ndance\r\ndeath\r\ndebug\r\ndecay\r\ndecoy\r\ndelay\r\ndelta\r\ndense\r\ndepth\r\n"
    "devil\r\ndiary\r\ndisco\r\ndodge\r\ndoing\r\ndonor\r\ndoubt\r\ndozen\r\ndraft\r\ndrain\r\n"
    "drama\r\ndrawn\r\ndream\r\ndress\r\ndrift\r\ndrink\r\ndrive\r\ndrone\r\ndrunk\r\ndryer\r\n"
    "eagle\r\nearth\r\neight\r\nelder\r\nelite\r\nember\r\nempty\r\nenemy\r\nenjoy\r\nenter\r\n"
    "equal\r\nerror\r\nevent\r\nevery\r\nexact\r\nextra\r\nfable\r\nfacet\r\nfaith\r\nfancy\r\n"
    "fault\r\nfeast\r\nfence\r\nfever\r\nfiber\r\nfield\r\nfinal\r\nflame\r\nflash\r\nfleet\r\n"
    "flesh\r\nfloat\r\nflood\r\nfloor\r\nfluid\r\nfocus\r\nforce\r\nforge\r\nfound\r\nframe\r\n"
    "fresh\r\nfront\r\nfrost\r\nfruit\r\nfunny\r\ngamma\r\ngauge\r\nghost\r\ngiant\r\ngiven\r\n"
    "glass\r\ngleam\r\nglobe\r\nglory\r\ngrace\r\ngrade\r\ngrain\r\ngrand\r\ngrant\r\ngraph\r\n"
    "grasp\r\ngrass\r\ngrave\r\ngreat\r\ngreen\r\ngrind\r\ngroup\r\ngrove\r\ngrown\r\nguard\r\n"
    "guess\r\nguide\r\nhappy\r\nharsh\r\nheart\r\nheavy\r\nhello\r\nhoney\r\nhonor\r\nhorse\r\n"
    "hotel\r\nhouse\r\nhuman\r\nhumor\r\nideal\r\nimage\r\ninbox\r\nindex\r\ninner\r\ninput\r\n"
    "ivory\r\njewel\r\njoint\r\njudge\r\njuice\r\njumbo\r\nkarma\r\nknife\r\nknown\r\nlabel\r\n"
    "lance\r\nlarge\r\nlaser\r\nlater\r\nlaugh\r\nlayer\r\nlearn\r\nlegal\r\nlevel\r\nlight\r\n"
    "limit\r\nlinen\r\nliver\r\nlocal\r\nlogic\r\nloose\r\nlover\r\nlucky\r\nlunar\r\nlunch\r\n"
    "macro\r\nmagic\r\nmajor\r\nmaker\r\nmanor\r\nmaple\r\nmarch\r\nmatch\r\nmaybe\r\nmayor\r\n"
    "media\r\nmercy\r\nmetal\r\nmicro\r\nmight\r\nminor\r\nmodel\r\nmoney\r\nmonth\r\nmoral\r\n"
    "motor\r\nmount\r\nmouse\r\nmouth\r\nmovie\r\nmusic\r\nnerve\r\nnever\r\nnoble\r\nnoise\r\n"
    "north\r\nnoted\r\nnovel\r\nnurse\r\nocean\r\noffer\r\nolive\r\nonset\r\nopera\r\norbit\r\n"
    "order\r\nother\r\nouter\r\nozone\r\npaint\r\npanel\r\npaper\r\nparty\r\npaste\r\npatch\r\n";

std::string filtered(std::string_view set, bool avoid_ambiguous) {
  std::string out;
  for (const char c : set) {
    if (!avoid_ambiguous || kAmbiguous.find(c) == std::string_view::npos) out += c;
  }
  return out;
}

// Returns at least one set, and none of them is empty, because filtering never removes a whole
// set. Callers rely on both when they draw an index below a set's size.
std::vector<std::string> chosen_sets(const PasswordOptions& o) {
  std::vector<std::string> sets;
  if (o.lowercase) sets.push_back(filtered(kLower, o.avoidAmbiguous));
  if (o.uppercase) sets.push_back(filtered(kUpper, o.avoidAmbiguous));
  if (o.digits) sets.push_back(filtered(kDigits, o.avoidAmbiguous));
  if (o.symbols) sets.push_back(filtered(kSymbols, o.avoidAmbiguous));
  // With nothing chosen the password falls back to lower-case letters, still filtered if ambiguous
  // characters are to be avoided.
  if (sets.empty()) sets.push_back(filtered(kLower, o.avoidAmbiguous));
  return sets;
}

// Splits at LF and trims the CR away. For "about\r\nabove\r\n" the LF is at 6, the slice "about\r"
// is trimmed to "about", and 7 characters are removed so that the rest starts at "above".
std::vector<std::string_view> split_words() {
  std::vector<std::string_view> words;
  std::string_view rest = kWordList;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = crypto::trim_white_space(rest.substr(0, end));
    if (!line.empty()) words.push_back(line);
    // Text after the last LF has already been added as a word by now, so the loop can stop.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return words;
}

// Draws below n, with a random-source failure as a VaultError.
std::expected<std::size_t, VaultError> draw(std::size_t n, crypto::RandomSource& random) {
  // `n` has to be above zero for a result to exist; the callers here pass non-empty sizes, at
  // least 2 in the shuffle, or 100.
  auto drawn = draw_below(n, random);
  if (!drawn) return std::unexpected(VaultError::crypto(drawn.error()));
  return static_cast<std::size_t>(*drawn);
}

}  // namespace

std::expected<crypto::SecretText, VaultError> make_password(const PasswordOptions& options,
                                                            crypto::RandomSource& random) {
  if (options.length < kMinLength || options.length > kMaxLength) {
    return std::unexpected(VaultError::invalid_input("O tamanho deve ficar entre 5 e 128"));
  }
  const std::vector<std::string> sets = chosen_sets(options);
  std::string pool;
  for (const auto& set : sets) pool += set;
  // Held where it is wiped on every way out, a failed draw's included.
  crypto::SecretText result;
  result.reserve(options.length);
  // This pass guarantees one character of each chosen set, which drawing from the pool alone would
  // not.
  for (const auto& set : sets) {
    auto index = draw(set.size(), random);
    if (!index) return std::unexpected(index.error());
    result.push_back(set[*index]);
  }
  // Fills the remaining places from the joined sets, so a larger set supplies more of them on
  // average. With length 24 and three sets, 3 characters are already there and 21 are drawn here.
  while (result.size() < options.length) {
    auto index = draw(pool.size(), random);
    if (!index) return std::unexpected(index.error());
    result.push_back(pool[*index]);
  }
  // Taken after the last append, since growing the text could move its characters.
  char* chars = result.data();
  // Fisher-Yates shuffle: position i swaps with a position from 0 to i, itself included. Without
  // it the first characters would always come from the sets in their fixed order. The length is at
  // least 5, so `size() - 1` cannot wrap around.
  for (std::size_t i = result.size() - 1; i >= 1; --i) {
    auto j = draw(i + 1, random);
    if (!j) return std::unexpected(j.error());
    std::swap(chars[i], chars[*j]);
  }
  return result;
}

std::expected<crypto::SecretText, VaultError> make_passphrase(const PassphraseOptions& options,
                                                              crypto::RandomSource& random) {
  if (options.words < kMinWords || options.words > kMaxWords) {
    return std::unexpected(VaultError::invalid_input("Use de 3 a 20 palavras"));
  }
  const std::vector<std::string_view> words = split_words();
  crypto::SecretText result;
  for (std::uint64_t i = 0; i < options.words; ++i) {
    // Each word is drawn independently, so the same word can appear more than once.
    auto index = draw(words.size(), random);
    if (!index) return std::unexpected(index.error());
    // Skipped for the first word, so the separator stands between words and not in front.
    if (i > 0) result += options.separator;
    const std::string_view word = words[*index];
    if (options.capitalize) {
      result += crypto::upper_first(word);
    } else {
      result += word;
    }
  }
  // The number follows the last word directly, with no separator and no leading zero: a draw of 7
  // after "north" gives "north7".
  if (options.includeNumber) {
    auto number = draw(100, random);
    if (!number) return std::unexpected(number.error());
    result += std::to_string(*number);
  }
  return result;
}

PasswordOptions database_user_password_options() {
  // Designated initializers must keep the order in which PasswordOptions declares its fields. The
  // pool for these options has 57 characters: 25 + 24 + 8.
  return PasswordOptions{
      .length = 24, .uppercase = true, .lowercase = true, .digits = true, .symbols = false, .avoidAmbiguous = true};
}

}  // namespace tessary::vault
