#include "negotiate_ticket.h"

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_krb5.h>

namespace wininet {

bool HasNegotiateTicket() {
  OM_uint32 minor = 0;
  gss_cred_id_t credentials = GSS_C_NO_CREDENTIAL;
  gss_OID_desc kerberos = *gss_mech_krb5;
  gss_OID_set_desc mechanisms{1, &kerberos};
  OM_uint32 lifetime = 0;
  const OM_uint32 major = gss_acquire_cred(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, &mechanisms,
                                           GSS_C_INITIATE, &credentials, nullptr, &lifetime);
  if (credentials != GSS_C_NO_CREDENTIAL) gss_release_cred(&minor, &credentials);
  // A cache whose tickets have run out is acquired with no lifetime left.
  return GSS_ERROR(major) == 0 && lifetime > 0;
}

}  // namespace wininet
