// The compiled parts of Asio, built once for the server.
#include <boost/asio/impl/src.hpp>
