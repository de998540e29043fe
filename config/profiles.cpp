#include "config/profiles.h"

#include "config/text_table.h"

#include <array>
#include <string_view>

namespace {

// One configuration key with its value in each operator profile. The rows are written
// in this order, so a reader that watches the table sees the same sequence every time.
struct ProfileRow {
    std::string_view key;
    std::string_view profile1;
    std::string_view profile2;
};

// Deployment addresses live under the reserved domain corvane.example (and the
// documentation network 192.0.2.0/24 where a numeric host is wanted).
constexpr std::array kProfileRows{
    ProfileRow{"Toolbar.capability.mms", "true", "false"},
    ProfileRow{"CorvaneToolbar.login.url", "https://selfservice.corvane.example/registo",
               "http://clientes.corvane.example/acceso"},
    ProfileRow{"Toolbar.countryCode", "+351", "+34"},
    ProfileRow{"Toolbar.defaultDomain", "sms.corvane.example", "sms.es.corvane.example"},
    ProfileRow{"Toolbar.server", "https://mcg.corvane.example/mcg/mcg", "http://192.0.2.10/mcg/mcg"},
    ProfileRow{"Toolbar.msdn.url", "http://www.corvane.example/", "http://www.corvane.example/es/"},
    ProfileRow{"Toolbar.orlix.url", "http://orlix.corvane.example/", "http://orlix.corvane.example/"},
    ProfileRow{"Toolbar.account.url", "https://selfservice.corvane.example/registo",
               "https://clientes.corvane.example/alta?origen=toolbar&idioma=es"},
    ProfileRow{"Toolbar.defaultLanguage", "PT", "ES"},
    ProfileRow{"Toolbar.timeout", "5000L", "5000L"},
    ProfileRow{"Toolbar.talkwell.auth", "false", "true"},
    ProfileRow{"Toolbar.talkwell.authMethod", "base64", "base64"},
    ProfileRow{"Toolbar.messageCloseOnFail", "true", "false"},
    ProfileRow{"Toolbar.msisdn.limit.min", "4", "1"},
    ProfileRow{"Toolbar.msisdn.limit.max", "15", "20"},
    ProfileRow{"Toolbar.msisdnContact.limit.min", "4", "1"},
    ProfileRow{"Toolbar.msisdnContact.limit.max", "15", "20"},
    ProfileRow{"Toolbar.sms.limit.text", "480", "4800"},
    ProfileRow{"Toolbar.sms.horizontalScroll", "true", "false"},
    ProfileRow{"Toolbar.appdata.dir", "\\Corvane\\Corvane Toolbar\\", "\\Corvane\\Corvane Toolbar\\"},
    ProfileRow{"Toolbar.parsing.type", "black", "black"},
    ProfileRow{"Toolbar.parsing.whitelist", "tlm,tlf,telefone,telephone,mobile,mob,cellular,phone,telefono",
               "tlm,tlf,telefone,telephone,mobile,mob,cellular,phone,telefono"},
    ProfileRow{"Toolbar.parsing.blacklist", "fax,fac-simile", "fax,fac-simile"},
    ProfileRow{"Toolbar.help.url", "http://www.corvane.example/toolbar/ajuda/",
               "https://clientes.corvane.example/toolbar/ayuda/"},
    ProfileRow{"Toolbar.video.send", "false", "false"},
    // The video offer's three sites and the relay that delivers a page's video by SMS.
    // Sites 0 and 1 are known by a word of their host name, site 2 by its whole host
    // name (page test) and its domain (site code). The relay address carries its port.
    ProfileRow{"Toolbar.video.site0.word", "clipvault", "clipvault"},
    ProfileRow{"Toolbar.video.site1.word", "reelcast", "reelcast"},
    ProfileRow{"Toolbar.video.site2.host", "video.tubora.example", "video.tubora.example"},
    ProfileRow{"Toolbar.video.site2.domain", "tubora.example", "tubora.example"},
    ProfileRow{"Toolbar.video.relay", "http://videorelay.corvane.example:8080",
               "http://videorelay.corvane.example:8080"},
};

}  // namespace

std::string_view ProfileValue(int profile, std::string_view key) {
    if (profile != 1 && profile != 2) {
        return {};
    }
    for (const ProfileRow& row : kProfileRows) {
        if (row.key == key) {
            return profile == 1 ? row.profile1 : row.profile2;
        }
    }
    return {};
}

std::vector<std::string_view> ProfileKeys() {
    std::vector<std::string_view> keys;
    keys.reserve(kProfileRows.size());
    for (const ProfileRow& row : kProfileRows) {
        keys.push_back(row.key);
    }
    return keys;
}

void TextTable::ApplyProfile(int profile) {
    if (profile != 1 && profile != 2) {
        return;
    }
    for (const ProfileRow& row : kProfileRows) {
        Set(row.key, profile == 1 ? row.profile1 : row.profile2);
    }
}
