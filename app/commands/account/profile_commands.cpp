/*
 * Serves two commands that answer with the account's profile as JSON: one reads it from the
 * server, the other renames the account there and then copies the new name into the unlocked
 * vault's profile. Both end in the same GET, so the returned text is what the server reports, not
 * what was typed. The rename marks the session before its request and touches the local profile
 * only if the mark still holds afterwards.
 */
#include "app/commands/account/profile_commands.h"

#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "api/request.h"
#include "app/commands/account/account_guard.h"
#include "app/state/app_state.h"
#include "app/state/session_holder.h"
#include "crypto/unicode.h"
#include "store/clock.h"
#include "store/models/json_writer.h"
#include "store/models/record_writer.h"

namespace tessary::app::commands {
namespace {

AppResult<ProfileView> fetch_profile(const AccountContext& ctx) {
  auto answer = account_request(ctx, api::Method::Get, "/api/accounts/profile");
  if (!answer) return std::unexpected(answer.error());
  return read_profile_view(*answer);
}

CommandAnswer profile_answer(const AccountContext& ctx) {
  auto view = fetch_profile(ctx);
  if (!view) return reject(view.error());
  return profile_view_json(*view);
}

}  // namespace

ProfileView read_profile_view(const nlohmann::json& answer) {
  ProfileView view;
  if (!answer.is_object()) return view;
  // The returned pointer looks into `answer`, so it is valid only while that document lives. A
  // missing key and a value of another type both give null.
  const auto text = [&answer](std::string_view key) -> const std::string* {
    const auto it = answer.find(key);
    return it != answer.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
  };
  const auto flag = [&answer](std::string_view key) {
    const auto it = answer.find(key);
    return it != answer.end() && it->is_boolean() && it->get<bool>();
  };
  if (const auto* name = text("Name"); name && !name->empty()) view.name = *name;
  if (const auto* email = text("Email")) view.email = *email;
  view.email_verified = flag("EmailVerified");
  view.is_super_admin = flag("IsSuperAdmin");
  if (const auto roles = answer.find("Roles"); roles != answer.end() && roles->is_array()) {
    for (const auto& role : *roles) {
      if (role.is_string()) view.roles.push_back(role.get<std::string>());
    }
  }
  return view;
}

std::string profile_view_json(const ProfileView& view) {
  using P = ProfileView;
  // The keys written here are camel case, while the server's are read in Pascal case:
  // "EmailVerified" comes in, "emailVerified" goes out.
  static constexpr auto kFields =
      std::tuple{answer_field("name", &P::name), answer_field("email", &P::email),
                 answer_field("emailVerified", &P::email_verified), answer_field("roles", &P::roles),
                 answer_field("isSuperAdmin", &P::is_super_admin)};
  std::string text;
  store::JsonWriter out(text);
  write_record(out, view, kFields);
  return text;
}

CommandAnswer account_profile(AppState* state, CommandArgs&) {
  auto ctx = account_api_client(*state);
  if (!ctx) return reject(ctx.error());
  return profile_answer(*ctx);
}

CommandAnswer account_profile_update(AppState* state, CommandArgs& args) {
  auto typed = args.text("name");
  if (!typed) return reject(std::move(typed.error()));
  const std::string name(crypto::trim_white_space(*typed));
  // The limit counts Unicode scalars, not bytes: 100 times "ã" is 200 bytes and passes. Trimming
  // comes first, so a name of blanks alone is refused as empty.
  if (name.empty() || crypto::utf8_scalar_count(name) > 100) {
    return reject(AppError::make("INVALID_INPUT", "Informe um nome com até 100 caracteres"));
  }
  // Which vault is renamed is fixed before the request: a lock or another
  // profile's unlock while it runs must not get this name.
  const SessionMark mark = state->sessions().mark();
  auto ctx = account_api_client(*state);
  if (!ctx) return reject(ctx.error());
  if (mark.profile_id != ctx->profile.id) return reject(AppError::locked());
  if (auto sent = account_request(*ctx, api::Method::Put, "/api/accounts/profile", nlohmann::json{{"name", name}});
      !sent) {
    return reject(sent.error());
  }

  // The server has accepted the name by now. A refusal from here on leaves the local profile with
  // the old one.
  auto session = state->sessions().require();
  if (!session) return reject(session.error());
  if (state->sessions().epoch() != mark.epoch || (*session)->profile_id() != ctx->profile.id) {
    return reject(AppError::locked());
  }
  auto store = state->store_slot().require();
  if (!store) return reject(store.error());
  // Work on a copy and save it before the session sees it: if the save fails, the session keeps
  // the name that is still stored.
  store::Profile profile = (*session)->profile();
  profile.name = name;
  profile.updated_at = store::now_rfc3339(store->clock());
  if (auto saved = store->save_profile(profile); !saved) return reject(AppError::from_store_error(saved.error()));
  (*session)->set_profile(std::move(profile));
  // Let go of the session before the next request, so this command does not hold it while waiting
  // on the network.
  session->reset();
  return profile_answer(*ctx);
}

}  // namespace tessary::app::commands
