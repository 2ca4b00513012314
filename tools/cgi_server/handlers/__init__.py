"""One module per CGI (or per family of CGIs); cgi_server.py loads them all."""
