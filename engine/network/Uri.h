#pragma once
// A URI split into scheme, user information, host, port, path, query and
// fragment, with the authority rebuilt from them. Texts without "://" are
// read as if they had a scheme of their own ("localhost:3000/chat").

#include <cstdint>
#include <string>

namespace engine {
namespace network {

class Uri {
public:
    Uri();
    Uri(const Uri& other) = default;
    Uri& operator=(const Uri& other) = default;

    // Never fails loudly: an unusable text gives isValid() false and every
    // field cleared.
    static Uri parse(const std::string& str);

    bool isValid() const { return _isValid; }
    bool isSecure() const { return _isSecure; }
    bool hasAuthority() const { return _hasAuthority; }
    const std::string& getScheme() const { return _scheme; }
    const std::string& getUserName() const { return _username; }
    const std::string& getPassword() const { return _password; }
    const std::string& getHost() const { return _host; }
    const std::string& getHostName() const { return _hostName; }
    uint16_t getPort() const { return _port; }
    const std::string& getAuthority() const { return _authority; }
    const std::string& getPathEtc() const { return _pathEtc; }
    const std::string& getPath() const { return _path; }
    const std::string& getQuery() const { return _query; }
    const std::string& getFragment() const { return _fragment; }

private:
    bool _isValid = false;
    bool _isSecure = false;
    std::string _scheme;
    std::string _username;
    std::string _password;
    std::string _host;
    std::string _hostName;
    bool _hasAuthority = false;
    uint16_t _port = 0;
    std::string _authority;
    std::string _pathEtc;
    std::string _path;
    std::string _query;
    std::string _fragment;
};

} // namespace network
} // namespace engine
