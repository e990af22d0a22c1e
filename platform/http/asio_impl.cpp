// The compiled parts of Asio and Beast, built once for the server.
#include <boost/asio/impl/src.hpp>
#include <boost/beast/src.hpp>
