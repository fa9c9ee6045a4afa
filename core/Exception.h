// The one error type of the simulator: a message, nothing else.
#pragma once

#include <exception>
#include <string>
#include <utility>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : msg(std::move(message)) {}
    const char *what() const noexcept override { return msg.c_str(); }
    const std::string &Message() const noexcept { return msg; }

private:
    std::string msg;
};
