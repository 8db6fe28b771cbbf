#!/usr/bin/env bash
# Throwaway PostgreSQL 15 cluster for the tests, on loopback only.
#
#   scripts/pg-test-cluster.sh start DIR   # start (or reuse) a cluster under DIR
#   scripts/pg-test-cluster.sh stop DIR    # stop it; also safe after a failed start
#
# The cluster listens on 127.0.0.1 on a free port, with TLS on (a test CA and a
# server certificate for localhost and 127.0.0.1 made here with openssl) and
# accepts only "hostssl ... scram-sha-256" logins over TCP. It runs as the
# `postgres` system user when started by root.
#
# `start` writes DIR/env with these `export` lines (the tests read them and skip
# their PostgreSQL cases when they are absent):
#   TESSARY_TEST_PG_HOST         127.0.0.1
#   TESSARY_TEST_PG_PORT         the port
#   TESSARY_TEST_PG_DATABASE     the test database (owned by the admin role)
#   TESSARY_TEST_PG_CA           CA certificate file, for sslrootcert
#   TESSARY_TEST_PG_SUPER_URL    superuser (tsd_super)
#   TESSARY_TEST_PG_ADMIN_URL    non-superuser with CREATEROLE and CREATEDB that owns
#                                the test database (tsd_admin)
#   TESSARY_TEST_PG_USER1_URL    plain login role in the group role tsd_users (tsd_user1)
#   TESSARY_TEST_PG_USER2_URL    a second one (tsd_user2)
#   TESSARY_TEST_PG_<ROLE>_USER and TESSARY_TEST_PG_<ROLE>_PASSWORD for ROLE in
#                                SUPER, ADMIN, USER1, USER2 (name and password apart)
# Every URL has the form
#   postgres://NAME:PASSWORD@127.0.0.1:PORT/DATABASE?sslmode=verify-full&sslrootcert=CA
set -euo pipefail

pg_bin=/usr/lib/postgresql/15/bin
cmd=${1:-}
dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "uso: $0 start|stop DIR" >&2; exit 2; }

if [ "$(id -u)" -eq 0 ]; then
  as_pg() { runuser -u postgres -- "$@"; }
  pg_owner=postgres
else
  as_pg() { "$@"; }
  pg_owner=$(id -un)
fi

data="$dir/data"

is_running() {
  [ -f "$data/postmaster.pid" ] && as_pg "$pg_bin/pg_ctl" -D "$data" status >/dev/null 2>&1
}

stop_cluster() {
  [ -d "$data" ] || return 0
  if is_running; then
    as_pg "$pg_bin/pg_ctl" -D "$data" -m immediate -w -t 20 stop >/dev/null 2>&1 || true
  fi
  # A postmaster that did not answer pg_ctl: end it by the id it recorded.
  if [ -f "$data/postmaster.pid" ]; then
    pid=$(head -n 1 "$data/postmaster.pid" 2>/dev/null || true)
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
      kill -KILL "$pid" 2>/dev/null || true
    fi
  fi
}

free_port() {
  local port
  for _ in $(seq 1 50); do
    port=$(( 20000 + RANDOM % 40000 ))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

make_certs() {
  local ssl="$dir/ssl"
  mkdir -p "$ssl"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 3 \
    -subj "/CN=Tessary test CA" -keyout "$ssl/ca.key" -out "$ssl/ca.crt" >/dev/null 2>&1 || return 1
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -subj "/CN=localhost" -keyout "$ssl/server.key" -out "$ssl/server.csr" >/dev/null 2>&1 || return 1
  printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n' \
    >"$ssl/server.ext"
  openssl x509 -req -in "$ssl/server.csr" -CA "$ssl/ca.crt" -CAkey "$ssl/ca.key" \
    -CAcreateserial -days 3 -extfile "$ssl/server.ext" -out "$ssl/server.crt" >/dev/null 2>&1 || return 1
  rm -f "$ssl/ca.key" "$ssl/server.csr" "$ssl/ca.srl"
  chown "$pg_owner" "$ssl/server.key" "$ssl/server.crt"
  chmod 600 "$ssl/server.key"
  chmod 644 "$ssl/ca.crt" "$ssl/server.crt"
}

write_config() {
  local port=$1
  cat >>"$data/postgresql.conf" <<EOF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$dir/run'
max_connections = 300
ssl = on
ssl_cert_file = '$dir/ssl/server.crt'
ssl_key_file = '$dir/ssl/server.key'
password_encryption = 'scram-sha-256'
fsync = off
synchronous_commit = off
full_page_writes = off
log_min_messages = warning
EOF
  cat >"$data/pg_hba.conf" <<EOF
local   all  $pg_owner                 peer
hostssl all  all        127.0.0.1/32  scram-sha-256
EOF
}

start_server() {
  local port
  for _ in 1 2 3 4 5; do
    port=$(free_port) || { echo "nenhuma porta livre" >&2; return 1; }
    sed -i '/^port = /d' "$data/postgresql.conf"
    echo "port = $port" >>"$data/postgresql.conf"
    if as_pg "$pg_bin/pg_ctl" -D "$data" -l "$dir/run/server.log" -w -t 30 start >/dev/null 2>&1; then
      echo "$port"
      return 0
    fi
  done
  echo "o servidor PostgreSQL não iniciou; veja $dir/run/server.log" >&2
  return 1
}

psql_local() {
  as_pg "$pg_bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir/run" -p "$1" -U "$pg_owner" -d "$2"
}

url_for() {
  # name password port
  echo "postgres://$1:$2@127.0.0.1:$3/tessary_test?sslmode=verify-full&sslrootcert=$dir/ssl/ca.crt"
}

start_cluster() {
  if is_running && [ -f "$dir/env" ]; then
    return 0
  fi
  stop_cluster
  rm -rf "$data" "$dir/ssl" "$dir/run" "$dir/env"
  mkdir -p "$dir" "$data" "$dir/run" || return 1
  chmod 711 "$dir"
  chown "$pg_owner" "$data" "$dir/run" || return 1
  chmod 700 "$data"
  make_certs || return 1
  as_pg "$pg_bin/initdb" -D "$data" -U "$pg_owner" -A peer -E UTF8 --locale=C.UTF-8 -N \
    >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; return 1; }
  write_config 0 || return 1
  local port
  port=$(start_server) || return 1

  local pw_super pw_admin pw_user1 pw_user2
  pw_super=$(openssl rand -hex 16)
  pw_admin=$(openssl rand -hex 16)
  pw_user1=$(openssl rand -hex 16)
  pw_user2=$(openssl rand -hex 16)
  psql_local "$port" postgres <<EOF
CREATE ROLE tsd_super LOGIN SUPERUSER PASSWORD '$pw_super';
CREATE ROLE tsd_admin LOGIN CREATEROLE CREATEDB PASSWORD '$pw_admin';
CREATE ROLE tsd_users NOLOGIN;
CREATE ROLE tsd_user1 LOGIN PASSWORD '$pw_user1' IN ROLE tsd_users;
CREATE ROLE tsd_user2 LOGIN PASSWORD '$pw_user2' IN ROLE tsd_users;
GRANT tsd_users TO tsd_admin WITH ADMIN OPTION;
CREATE DATABASE tessary_test OWNER tsd_admin;
EOF
  [ $? -eq 0 ] || return 1
  psql_local "$port" tessary_test <<EOF
REVOKE ALL ON DATABASE tessary_test FROM PUBLIC;
GRANT CONNECT, TEMPORARY ON DATABASE tessary_test TO tsd_users;
ALTER SCHEMA public OWNER TO tsd_admin;
CREATE EXTENSION IF NOT EXISTS citext SCHEMA public;
EOF
  [ $? -eq 0 ] || return 1

  umask 077
  {
    echo "export TESSARY_TEST_PG_HOST=127.0.0.1"
    echo "export TESSARY_TEST_PG_PORT=$port"
    echo "export TESSARY_TEST_PG_DATABASE=tessary_test"
    echo "export TESSARY_TEST_PG_CA='$dir/ssl/ca.crt'"
    for role in SUPER ADMIN USER1 USER2; do
      case $role in
        SUPER) name=tsd_super; pw=$pw_super ;;
        ADMIN) name=tsd_admin; pw=$pw_admin ;;
        USER1) name=tsd_user1; pw=$pw_user1 ;;
        USER2) name=tsd_user2; pw=$pw_user2 ;;
      esac
      echo "export TESSARY_TEST_PG_${role}_USER=$name"
      echo "export TESSARY_TEST_PG_${role}_PASSWORD=$pw"
      echo "export TESSARY_TEST_PG_${role}_URL='$(url_for "$name" "$pw" "$port")'"
    done
  } >"$dir/env.tmp" || return 1
  mv "$dir/env.tmp" "$dir/env" || return 1
  echo "PostgreSQL de teste em 127.0.0.1:$port ($dir)"
}

case "$cmd" in
  start)
    if ! start_cluster; then
      stop_cluster
      exit 1
    fi
    ;;
  stop) stop_cluster ;;
  *) echo "uso: $0 start|stop DIR" >&2; exit 2 ;;
esac
