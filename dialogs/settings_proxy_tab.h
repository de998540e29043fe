#pragma once

#include <QWidget>
#include <string>
#include <string_view>

class QLineEdit;
class TextTable;

// The proxy page: the system's proxy address (read-only; the toolbar's requests use the
// system's setting) and the proxy user name and password kept in the user settings.
class CProxySettingsDialog : public QWidget {
    Q_OBJECT

public:
    CProxySettingsDialog(TextTable& texts, QWidget* parent);

    void Load(const std::u16string& systemProxy, const std::u16string& userName, const std::u16string& password);
    std::u16string UserName() const;
    std::u16string Password() const;

private:
    QLineEdit* m_address = nullptr;
    QLineEdit* m_userName = nullptr;
    QLineEdit* m_password = nullptr;
};

// The proxy the toolbar's requests go through, as the environment names it for them
// (https_proxy, http_proxy, all_proxy, lower case first); empty when none is set. Any
// user name and password written into the address are left out: the page shows it.
std::u16string SystemProxyAddress();

// The same address without the "user:password@" part of its authority.
std::string WithoutUserInfo(std::string_view proxyAddress);
